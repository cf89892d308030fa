// Dragging the dialogs by their title band: the window follows the mouse until the button is
// released, with any mouse button; no move starts in a minimised, maximised or full-screen state.
// Where a window goes on a screen too small for its designed place.

#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/WindowMove.h"
#include "tests/forms/DialogTestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>

namespace corvina {

namespace {

// One press-and-drag run. The three dialog controls named by Grip are looked up at run time, so a
// name that does not match the form breaks the case, not the build.
struct TDragCase {
    const char* Name;
    bool Info;        // the failure dialog, else a message dialog
    const char* Grip; // the control pressed
    Qt::MouseButton Button;
};

// gtest finds this operator through the argument's namespace and prints the case name with it when
// a check fails; without it the parameter would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const TDragCase& c) {
    return os << c.Name;
}

// The message dialog goes through Prepare before it is handed out, while the failure dialog is
// used as constructed. The caller shows the result.
std::unique_ptr<QDialog> NewDialog(bool info) {
    if (info) {
        return std::make_unique<Tfrm_Info>();
    }
    auto dialog = std::make_unique<Tfrm_MsgDlg>();
    dialog->Prepare(mkOkCancel, "继续吗？", "", false, "");
    return dialog;
}

class TitleDrag : public testing::TestWithParam<TDragCase> {};

// The grip moves along with its window, so local coordinates go stale during the drag. Each target
// is therefore fixed in global coordinates and mapped back just before it is sent.
TEST_P(TitleDrag, WindowFollowsTheMouseUntilRelease) {
    const TDragCase& c = GetParam();
    std::unique_ptr<QDialog> dialog = NewDialog(c.Info);
    dialog->show();
    QuietShadow(dialog.get());
    QCoreApplication::processEvents(); // the platform's answer to show and maximise
    auto* grip = Control<QWidget>(dialog.get(), c.Grip);
    const QPoint start = dialog->pos();
    const QPoint press(5, 5);
    const QPoint pressGlobal = grip->mapToGlobal(press);
    QTest::mousePress(grip, c.Button, {}, press);
    // The window has not moved yet, so this maps to (55, 45) in the grip. Once the window has
    // followed by (50, 40), the same global point maps to (5, 5) again for the release.
    QTest::mouseMove(grip, grip->mapFromGlobal(pressGlobal + QPoint(50, 40)));
    const QPoint afterMove = dialog->pos();
    QTest::mouseRelease(grip, c.Button, {}, grip->mapFromGlobal(pressGlobal + QPoint(50, 40)));
    // A move still in progress would shift the window by a further (40, 50) here.
    QTest::mouseMove(grip, grip->mapFromGlobal(pressGlobal + QPoint(90, 90)));
    EXPECT_EQ(afterMove, start + QPoint(50, 40));
    EXPECT_EQ(dialog->pos(), afterMove); // the release ended the move
}

// The last argument turns Name into the test's name, so names must be unique and hold only
// letters, digits and underscores.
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

// The state is set after show, because show itself puts the window in the normal state and would
// undo an earlier setting.
TEST_P(WindowMoveState, StartsOnlyInTheNormalState) {
    const auto [state, starts] = GetParam();
    QWindow window;
    window.show(); // shows in the normal state
    window.setWindowStates(state);
    EXPECT_EQ(platform::gui::StartWindowMove(&window, QPoint(10, 10)), starts);
}

INSTANTIATE_TEST_SUITE_P(States, WindowMoveState,
                         testing::Values(std::pair{Qt::WindowNoState, true},
                                         std::pair{Qt::WindowMinimized, false},
                                         std::pair{Qt::WindowMaximized, false},
                                         std::pair{Qt::WindowFullScreen, false}));

} // namespace

namespace {

struct TFitCase {
    const char* Name;
    QRect Designed;
    QRect Area;
    QPoint Expected;
};

class FitInto : public testing::TestWithParam<TFitCase> {};

TEST_P(FitInto, KeepsTheDesignedPlaceOrMovesJustEnough) {
    const TFitCase& c = GetParam();
    EXPECT_EQ(platform::gui::FitInto(c.Designed, c.Area), c.Expected);
}

const QRect MainWindow(428, 161, 620, 416);

// A window that overhangs is pushed back only as far as needed, per axis. In Small the right edge
// would be 428 + 620 = 1048, past 1024, so x becomes 1024 - 620 = 404 while y stays. In
// SecondScreen the area ends at 1280 + 1024 = 2304, giving 2304 - 620 = 1684. When the window is
// larger than the area, the top left corner wins, as (0, 24) shows.
INSTANTIATE_TEST_SUITE_P(
    Screens, FitInto,
    testing::Values(
        TFitCase{"Fits", MainWindow, QRect(0, 0, 1280, 1024), QPoint(428, 161)},
        TFitCase{"FitsExactly", MainWindow, QRect(428, 161, 620, 416), QPoint(428, 161)},
        TFitCase{"Small", MainWindow, QRect(0, 0, 1024, 768), QPoint(404, 161)},
        TFitCase{"PanelAtTheBottom", MainWindow, QRect(0, 0, 1024, 560), QPoint(404, 144)},
        TFitCase{"PanelOnTheLeft", QRect(10, 10, 100, 100), QRect(48, 0, 900, 700), QPoint(48, 10)},
        TFitCase{"LargerThanTheArea", MainWindow, QRect(0, 24, 600, 400), QPoint(0, 24)},
        TFitCase{"SecondScreen", QRect(2000, 100, 620, 416), QRect(1280, 0, 1024, 768),
                 QPoint(1684, 100)}),
    [](const testing::TestParamInfo<TFitCase>& info) { return std::string(info.param.Name); });

} // namespace

} // namespace corvina
