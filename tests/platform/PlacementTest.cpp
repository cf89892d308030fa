// Where dialogs go on a desktop of several screens: on the one that holds the main window.
#include "platform/gui/TopLevelPlacement.h"

#include <gtest/gtest.h>

namespace corvina {

namespace {

using platform::gui::CentredOn;
using platform::gui::PlacedOn;
using platform::gui::ScreenHolding;

// Two screens side by side, the second one higher and with a panel along its top.
const QRect Left(0, 0, 1280, 1024);
const QRect Right(1280, -200, 1920, 1080);
const QRect RightAvailable(1280, -170, 1920, 1050);

TEST(Placement, TheScreenWithTheLargestShareOfTheWindow) {
    struct Case {
        const char* what;
        QRect window;
        int screen;
    };
    const Case cases[] = {
        {"inside the left", QRect(428, 161, 620, 416), 0},
        {"inside the right", QRect(2000, 100, 620, 416), 1},
        {"mostly right, across the seam", QRect(1000, 100, 620, 416), 1},
        {"mostly left, across the seam", QRect(900, 100, 620, 416), 0},
        {"on the right's panel row, not the left", QRect(1290, -190, 300, 100), 1},
        {"half on the left, below the right", QRect(1000, 900, 620, 100), 0},
        {"on neither", QRect(-900, -900, 100, 100), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenHolding(c.window, {Left, Right}), c.screen) << c.what;
    }
    EXPECT_EQ(ScreenHolding(QRect(0, 0, 10, 10), {}), -1);
}

TEST(Placement, CentredOnOneScreenNotAcrossTheSeam) {
    struct Case {
        QSize size;
        QRect geometry;
        QRect available;
        QPoint at;
    };
    const Case cases[] = {
        {QSize(300, 183), Left, Left, QPoint(490, 420)},
        {QSize(300, 183), Right, RightAvailable, QPoint(2090, 248)},
        {QSize(500, 1070), Right, RightAvailable, QPoint(1990, -170)}, // taller: to the top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredOn(c.size, c.geometry, c.available), c.at) << c.geometry.x();
    }
}

// The fixed place of the failure dialog, taken from the screen's corner and kept inside it.
TEST(Placement, FixedPlaceTakenFromTheScreensCornerAndFitted) {
    const QRect designed(482, 281, 413, 161);
    struct Case {
        QRect geometry;
        QRect available;
        QPoint at;
    };
    const Case cases[] = {
        {Left, Left, QPoint(482, 281)},
        {Right, RightAvailable, QPoint(1762, 81)},
        {QRect(1280, 0, 800, 400), QRect(1280, 0, 800, 400), QPoint(1667, 239)}, // small: fitted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacedOn(designed, c.geometry, c.available), c.at) << c.geometry.x();
    }
}

} // namespace

} // namespace corvina
