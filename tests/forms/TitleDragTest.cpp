// Dragging the dialogs by their title band: the window follows the mouse until the button is
// released, with any mouse button; no move starts in a minimised, maximised or full-screen state.

#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"
#include "platform/gui/WindowMove.h"
#include "tests/forms/DialogTestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>

namespace {

struct TDragCase {
    const char* Name;
    bool Info;          // the failure dialog, else a message dialog
    const char* Grip;   // the control pressed
    Qt::MouseButton Button;
};

std::ostream& operator<<(std::ostream& os, const TDragCase& c) { return os << c.Name; }

std::unique_ptr<QDialog> NewDialog(bool info) {
    if (info) {
        return std::make_unique<Tfrm_Info>();
    }
    auto dialog = std::make_unique<Tfrm_MsgDlg>();
    dialog->Prepare(3, "继续吗？", "", false, "");
    return dialog;
}

class TitleDrag : public testing::TestWithParam<TDragCase> {};

TEST_P(TitleDrag, WindowFollowsTheMouseUntilRelease) {
    const TDragCase& c = GetParam();
    std::unique_ptr<QDialog> dialog = NewDialog(c.Info);
    dialog->show();
    QuietShadow(dialog.get());
    QCoreApplication::processEvents();  // the platform's answer to show and maximise
    auto* grip = Control<QWidget>(dialog.get(), c.Grip);
    const QPoint start = dialog->pos();
    const QPoint press(5, 5);
    const QPoint pressGlobal = grip->mapToGlobal(press);
    QTest::mousePress(grip, c.Button, {}, press);
    QTest::mouseMove(grip, grip->mapFromGlobal(pressGlobal + QPoint(50, 40)));
    const QPoint afterMove = dialog->pos();
    QTest::mouseRelease(grip, c.Button, {}, grip->mapFromGlobal(pressGlobal + QPoint(50, 40)));
    QTest::mouseMove(grip, grip->mapFromGlobal(pressGlobal + QPoint(90, 90)));
    EXPECT_EQ(afterMove, start + QPoint(50, 40));
    EXPECT_EQ(dialog->pos(), afterMove);  // the release ended the move
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TitleDrag,
    testing::Values(TDragCase{"MsgBand", false, "Image1", Qt::LeftButton},
                    TDragCase{"MsgTitleText", false, "lblSysTitle", Qt::LeftButton},
                    TDragCase{"MsgBandRightButton", false, "Image1", Qt::RightButton},
                    TDragCase{"InfoBand", true, "pnl_Titile", Qt::LeftButton},
                    TDragCase{"InfoTitleText", true, "lblSysTitle", Qt::LeftButton},
                    TDragCase{"InfoBandMiddleButton", true, "pnl_Titile", Qt::MiddleButton}),
    [](const testing::TestParamInfo<TDragCase>& info) { return std::string(info.param.Name); });

class WindowMoveState : public testing::TestWithParam<std::pair<Qt::WindowState, bool>> {};

TEST_P(WindowMoveState, StartsOnlyInTheNormalState) {
    const auto [state, starts] = GetParam();
    QWindow window;
    window.show();  // shows in the normal state
    window.setWindowStates(state);
    EXPECT_EQ(platform::gui::StartWindowMove(&window, QPoint(10, 10)), starts);
}

INSTANTIATE_TEST_SUITE_P(States, WindowMoveState,
                         testing::Values(std::pair{Qt::WindowNoState, true},
                                         std::pair{Qt::WindowMinimized, false},
                                         std::pair{Qt::WindowMaximized, false},
                                         std::pair{Qt::WindowFullScreen, false}));

} // namespace
