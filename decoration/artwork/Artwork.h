#pragma once

// The program's pictures, compiled in as Qt resources. Paths follow ":/artwork/<window>/<name>.png"
// with the window folders common (title-bar glyphs shared by the windows), main, info and msgdlg.
// The pictures are drawn by tools/artwork; run it again to redraw them.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace corvina {

namespace decoration {

// Registers the resources. Idempotent; call once before the first picture is loaded (the
// resources sit in a static library, so nothing registers them by itself).
void InitArtwork();

// The picture at `path`; where windows are scaled by two or more, its drawing at twice the
// resolution ("<name>@2x.png"), so that it stays sharp. Needs the application object.
QPixmap LoadArtwork(const char* path);

// An artwork picture named by its path (null for none) and loaded by LoadArtwork when it is first
// used: a picture never shown costs nothing.
class TLazyArtwork {
public:
    explicit TLazyArtwork(const char* path = nullptr) : FPath(path) {}
    const QPixmap& Get();

private:
    const char* FPath;
    QPixmap FPixmap;
};

// The picture at `path` in the resources, without Qt's image reader: any thread may call it, also
// before the application object exists. A picture that the build also keeps as ready-to-draw
// pixels is given over those (read-only, no decoding); any other is decoded. Null when there is
// none or it is damaged.
QImage DecodeArtwork(const QString& path);

// Title-bar glyphs, 30 x 27, white on transparent (for blue title bands).
inline constexpr const char* MinimizeNormal = ":/artwork/common/minimize_normal.png";
inline constexpr const char* MinimizeHover = ":/artwork/common/minimize_hover.png";
inline constexpr const char* CloseNormal = ":/artwork/common/close_normal.png";
inline constexpr const char* CloseHover = ":/artwork/common/close_hover.png";

// Main window.
inline constexpr const char* MainBanner = ":/artwork/main/banner.png"; // 620 x 241
inline constexpr const char* DownloadNowNormal =
    ":/artwork/main/download_now_normal.png"; // 215 x 57
inline constexpr const char* DownloadNowHover = ":/artwork/main/download_now_hover.png";
inline constexpr const char* DownloadNowPressed = ":/artwork/main/download_now_pressed.png";
inline constexpr const char* DownloadNormal = ":/artwork/main/download_normal.png"; // 196 x 50
inline constexpr const char* DownloadHover = ":/artwork/main/download_hover.png";
inline constexpr const char* DownloadPressed = ":/artwork/main/download_pressed.png";
inline constexpr const char* ChangeNormal = ":/artwork/main/change_normal.png"; // 70 x 26
inline constexpr const char* ChangeHover = ":/artwork/main/change_hover.png";
inline constexpr const char* ChangePressed = ":/artwork/main/change_pressed.png";
inline constexpr const char* InstallNormal = ":/artwork/main/install_normal.png"; // 194 x 48
inline constexpr const char* InstallHover = ":/artwork/main/install_hover.png";
inline constexpr const char* InstallPressed = ":/artwork/main/install_pressed.png";
inline constexpr const char* GrayArrow = ":/artwork/main/gray_arrow.png"; // 14 x 15
// The download lines' captions, as their buttons draw them on the start page's white.
inline constexpr const char* LineTelecomCaption = ":/artwork/main/line_telecom.png"; // 33 x 17
inline constexpr const char* LineUnicomCaption = ":/artwork/main/line_unicom.png";   // 33 x 17
inline constexpr const char* ProgressTrack = ":/artwork/main/progress_track.png";    // 551 x 19
inline constexpr const char* ProgressFill = ":/artwork/main/progress_fill.png";      // 551 x 19

// Failure dialog.
inline constexpr const char* InfoTitleBar = ":/artwork/info/title_bar.png";    // 737 x 26
inline constexpr const char* InfoSign = ":/artwork/info/info_sign.png";        // 60 x 54
inline constexpr const char* UseIeNormal = ":/artwork/info/use_ie_normal.png"; // 105 x 17
inline constexpr const char* UseIeHover = ":/artwork/info/use_ie_hover.png";
inline constexpr const char* ReloadNormal = ":/artwork/info/reload_normal.png"; // 66 x 27
inline constexpr const char* ReloadHover = ":/artwork/info/reload_hover.png";
inline constexpr const char* ReloadPressed = ":/artwork/info/reload_pressed.png";

// Message dialog.
inline constexpr const char* MsgFrame = ":/artwork/msgdlg/frame.png";              // 340 x 303
inline constexpr const char* MsgTitle = ":/artwork/msgdlg/title.png";              // 338 x 35
inline constexpr const char* MsgCloseNormal = ":/artwork/msgdlg/close_normal.png"; // 26 x 26
inline constexpr const char* MsgCloseHover = ":/artwork/msgdlg/close_hover.png";
inline constexpr const char* MsgIconInfo = ":/artwork/msgdlg/icon_info.png"; // 48 x 48
inline constexpr const char* MsgIconError = ":/artwork/msgdlg/icon_error.png";
inline constexpr const char* MsgIconWarning = ":/artwork/msgdlg/icon_warning.png";
inline constexpr const char* MsgIconConfirm = ":/artwork/msgdlg/icon_confirm.png";
inline constexpr const char* MsgButtonBar = ":/artwork/msgdlg/button_bar.png"; // 338 x 46

} // namespace decoration

} // namespace corvina
