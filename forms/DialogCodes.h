#pragma once

#include <cstdint>

namespace corvina {

// The kinds of the message dialog (ShowMsgDlg). Kinds 7 and above show a bare dialog without icon
// and buttons.
enum TMsgKind : std::uint8_t {
    mkNotice = 0,      // one button "确定"
    mkError = 1,       // one button "确定"
    mkWarning = 2,     // one button "确定"
    mkOkCancel = 3,    // "确定", "取消"
    mkYesNoCancel = 4, // "是", "否", "取消"
    mkYesNo = 5,       // "是", "否"
    mkYesNo2 = 6,      // the same dialog as mkYesNo
};

// The answers of the message dialog.
enum TMsgAnswer : std::int32_t {
    maNone = 0,      // no button pressed yet; never returned
    maOk = 1,        // the one button, or the left one ("确定", "是") with the remind box clear
    maNo = 2,        // the centre button ("否") of mkYesNoCancel
    maCancel = 3,    // the right button with the remind box clear, or closed without a button
    maOkTicked = 10, // the left button with the remind box ticked
    maCancelTicked = 30, // the right button with the remind box ticked
};

// The choices of the failure dialog (ShowInfoDlg).
enum TInfoChoice : std::int32_t {
    icBack = 0,    // back to the start page: the close glyph, or any other way of closing
    icBrowser = 1, // fetch the installer package through the web browser
    icRetry = 2,   // download again
};

} // namespace corvina
