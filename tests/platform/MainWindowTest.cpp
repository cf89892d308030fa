// Which window the dialogs take for the main window: never a dialog, a shadow or a hidden window.
#include "platform/gui/MainWindow.h"

#include <QWindow>
#include <gtest/gtest.h>

namespace corvina {

namespace {

TEST(MainWindow, ThePlainVisibleTopLevelWindowAmongShadowsAndDialogs) {
    QWindow hidden;
    QWindow shadow;
    shadow.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    shadow.show();
    QWindow dialog;
    dialog.setFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.show();
    EXPECT_EQ(platform::gui::MainWindow(&dialog), nullptr) << "only dialogs and shadows are up";

    QWindow main;
    main.setFlags(Qt::Window | Qt::FramelessWindowHint);
    main.show();
    dialog.requestActivate();
    EXPECT_EQ(platform::gui::MainWindow(&dialog), &main);
    main.requestActivate();
    EXPECT_EQ(platform::gui::MainWindow(&main), nullptr) << "the window asking is not its own main";
}

} // namespace

} // namespace corvina
