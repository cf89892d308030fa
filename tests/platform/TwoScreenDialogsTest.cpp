// The real dialogs on a desktop of two screens (Qt's offscreen platform with two screens side by
// side): they open on the screen of the main window, never across the seam.
#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvina {

namespace {

struct Case {
    const char* what;
    QPoint mainAt;
    QPoint infoAt;    // the failure dialog: its fixed place from the screen's corner
    QPoint messageAt; // the message dialog: centred on the screen
};

TEST(TwoScreenDialogs, DialogsOpenOnTheScreenOfTheMainWindow) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the two-screen configuration is missing";
    const Case cases[] = {
        {"main on the left", QPoint(428, 161), QPoint(482, 281), QPoint(490, 420)},
        {"main on the right", QPoint(1900, 300), QPoint(1280 + 482, 281), QPoint(2090, 448)},
        {"mostly right, across the seam", QPoint(1000, 100), QPoint(1280 + 482, 281),
         QPoint(2090, 448)},
    };
    for (const Case& c : cases) {
        QWidget main(nullptr, Qt::FramelessWindowHint);
        main.setGeometry(QRect(c.mainAt, QSize(620, 416)));
        main.show();

        Tfrm_Info info;
        EXPECT_EQ(info.pos(), c.infoAt) << c.what;
        Tfrm_MsgDlg message;
        message.Prepare(mkYesNo, "确定要停止下载吗？", "", false, "");
        ASSERT_EQ(message.size(), QSize(300, 183)) << c.what;
        EXPECT_EQ(message.pos(), c.messageAt) << c.what;
    }
}

} // namespace

} // namespace corvina
