// Which events a button fires, and the latching group of TPNGImageButtonEx.

#include "tests/decoration/buttons/ButtonFixture.h"
#include "tests/decoration/buttons/PngFixtures.h"

#include <QTest>
#include <string>
#include <vector>

namespace corvina {

namespace {

// Records every event of a button in the order it fired.
struct TEventLog {
    // Kept as plain strings so that a test can compare the whole sequence at once, or count one
    // name where the order does not matter.
    std::vector<std::string> Events;

    // The lambdas capture this and the connections have no context object, so they last as long as
    // the button does. The log must therefore stay at its address and outlive the last event the
    // button fires. Mouse moves are not connected: a MoveTo that enters the button adds "enter"
    // and nothing for the movement itself.
    void Watch(TPNGImageButton* button) {
        QObject::connect(button, &TPNGImageButton::OnClick,
                         [this](TPNGImageButton*) { Events.push_back("click"); });
        QObject::connect(button, &TPNGImageButton::OnDblClick,
                         [this](TPNGImageButton*) { Events.push_back("dblclick"); });
        QObject::connect(
            button, &TPNGImageButton::OnMouseDown,
            [this](TPNGImageButton*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
                // Of the recorded events this one alone carries its position, which lets a test
                // check that the coordinates are relative to the button and not to the window.
                Events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
            });
        QObject::connect(button, &TPNGImageButton::OnMouseUp,
                         [this](TPNGImageButton*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                int) { Events.push_back("up"); });
        QObject::connect(button, &TPNGImageButton::OnMouseEnter,
                         [this](TPNGImageButton*) { Events.push_back("enter"); });
        QObject::connect(button, &TPNGImageButton::OnMouseLeave,
                         [this](TPNGImageButton*) { Events.push_back("leave"); });
    }
};

using TEvents = std::vector<std::string>;

// Builds a shown 30 x 27 button with a red normal face and a green hover face; down and up faces
// stay unset for tests to add. The parent owns the button, so callers do not delete it. Both
// pictures are locals that die on return, so the tests rely on the button keeping its own copies
// behind PngImg() and PngOver().
TPNGImageButtonEx* TitleButton(QWidget* parent, QPoint at) {
    auto* button = new TPNGImageButtonEx(parent);
    const TPNGObject normal = SolidPng(30, 27, Qt::red);
    const TPNGObject hover = SolidPng(30, 27, Qt::green);
    button->SetPngImg(&normal);
    button->SetPngOver(&hover);
    button->move(at);
    // Needed because the window is already visible: a child added to a shown parent stays hidden,
    // and gets no mouse input, until it is shown itself.
    button->show();
    return button;
}

// One mouse button and enabled state, with the full event sequence that a move, a press and a
// release must produce.
struct TButtonCase {
    const char* Name;
    Qt::MouseButton Button;
    bool Enabled;
    TEvents Expected;
};

class ButtonEvents : public ButtonWindow, public ::testing::WithParamInterface<TButtonCase> {};

// SetUp parked the pointer away from the button, so the MoveTo is a real entry and accounts for
// the "enter". The whole vector is compared, which makes an extra, missing or reordered event fail
// the test.
TEST_P(ButtonEvents, FireOnlyForTheLeftButtonWhileEnabled) {
    const TButtonCase& c = GetParam();
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    button->setEnabled(c.Enabled);
    TEventLog log;
    log.Watch(button);
    MoveTo(button, {4, 6});
    Press(button, {4, 6}, c.Button);
    Release(button, {4, 6}, c.Button);
    EXPECT_EQ(log.Events, c.Expected);
}

// On a left release the click comes before the up. The button stands at 20,20, so the press lands
// at window point 24,26 and is still reported as 4,6. Right and middle presses leave just the
// enter, and a disabled button reports nothing, not even that.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonEvents,
    ::testing::Values(
        TButtonCase{"Left", Qt::LeftButton, true, {"enter", "down 4,6", "click", "up"}},
        TButtonCase{"Right", Qt::RightButton, true, {"enter"}},
        TButtonCase{"Middle", Qt::MiddleButton, true, {"enter"}},
        TButtonCase{"LeftWhileDisabled", Qt::LeftButton, false, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ButtonWindow, MovesOverTheButtonAreReported) {
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    std::vector<QPoint> moves;
    QObject::connect(
        button, &TPNGImageButton::OnMouseMove,
        [&](TPNGImageButton*, Qt::KeyboardModifiers, int x, int y) { moves.emplace_back(x, y); });
    MoveTo(button, {3, 4});
    MoveTo(button, {7, 9});
    // Guards the back() below, which is undefined on an empty vector. The number of reported moves
    // is left open; just the last position is pinned.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), QPoint(7, 9));
}

TEST_F(ButtonWindow, RightButtonChangesNoFace) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject normal = SolidPng(30, 27, Qt::red);
    const TPNGObject down = SolidPng(30, 27, Qt::yellow);
    button->SetPngImg(&normal);
    button->SetPngDown(&down);
    button->move(20, 20);
    button->show();
    // Grabbing the window paints the button, and the first paint makes the normal face current.
    // Without it CurrentPng() would not yet have to be the normal face when the checks run.
    Snapshot();
    Press(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(button->CurrentPng(), &button->PngImg());
    Release(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(button->CurrentPng(), &button->PngImg());
}

// Qt keeps sending mouse events to the widget that took the press, so this button receives the
// release although the pointer is elsewhere. It must report an up and no click.
TEST_F(ButtonWindow, ReleaseOutsideIsNoClickButRunsTheReleaseRule) {
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    const TPNGObject up = SolidPng(30, 27, Qt::cyan);
    button->SetPngUp(&up);
    TEventLog log;
    log.Watch(button);
    // The face has to be captured inside the handler: the leave that follows the release brings
    // back the normal face, so a check after Release would come too late to see PngUp.
    const TPNGObject* faceAtMouseUp = nullptr;
    QObject::connect(button, &TPNGImageButton::OnMouseUp,
                     [&](TPNGImageButton* sender, Qt::MouseButton, Qt::KeyboardModifiers, int,
                         int) { faceAtMouseUp = sender->CurrentPng(); });
    MoveTo(button, {5, 5});
    Press(button, {5, 5});
    // 80 lies beyond the 30-pixel width of the button but, at window x 100, still inside the
    // 200-pixel-wide window.
    MoveTo(button, {80, 5});
    Release(button, {80, 5});
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "click"), 0);
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "up"), 1);
    EXPECT_EQ(faceAtMouseUp, &button->PngUp());
}

// Qt passes a mouse press that a child ignores on to its parent, where the filter on the window
// would count it. The right button is included because the button must consume that press too,
// although it fires no event for it.
TEST_F(ButtonWindow, PressesDoNotReachTheParent) {
    struct TPressCounter : QObject {
        int Presses = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            Presses += event->type() == QEvent::MouseButtonPress;
            // False lets the event continue, so the filter observes without changing the delivery
            // under test.
            return false;
        }
    } counter;
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    Window->installEventFilter(&counter);
    Press(button, {5, 5}, Qt::RightButton);
    Release(button, {5, 5}, Qt::RightButton);
    Press(button, {5, 5});
    Release(button, {5, 5});
    EXPECT_EQ(counter.Presses, 0);
}

TEST_F(ButtonWindow, DoubleClickFiresDblClickAndNoSecondClick) {
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    TEventLog log;
    log.Watch(button);
    // This sends press, release, press, release, and Qt delivers the second press as a double
    // click. The first release gives the click and an up, the second just an up, hence one click
    // and two ups.
    QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {},
                       button->mapTo(Window.get(), QPoint(5, 5)));
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "dblclick"), 1);
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "click"), 1);
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "up"), 2);
}

// The click fires from within the release handling and before the up, so the button is destroyed
// while its own mouse handler is still running. That handler must not touch the object once
// OnClick has returned.
TEST_F(ButtonWindow, ButtonDeletedByItsClickHandlerIsSafe) {
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    QObject::connect(button, &TPNGImageButton::OnClick,
                     [](TPNGImageButton* sender) { delete sender; });
    const QPoint at = button->mapTo(Window.get(), QPoint(5, 5));
    QTest::mousePress(Window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Window->windowHandle(), Qt::LeftButton, {}, at);
    // This was the window's one TPNGImageButtonEx, so an empty list proves that the handler ran
    // and the deletion happened.
    EXPECT_TRUE(Window->findChildren<TPNGImageButtonEx*>().isEmpty());
}

// Three sibling buttons in group 3, with a yellow down face so that a latched button can be told
// apart by pixel as well as by pointer.
class GroupLatch : public ButtonWindow {
protected:
    void SetUp() override {
        ButtonWindow::SetUp();
        for (int i = 0; i < 3; ++i) {
            // The left edges are 10, 50 and 90. With a width of 30 this leaves 10 pixels between
            // neighbours, so a click hits exactly one button.
            Buttons[i] = TitleButton(Window.get(), {10 + 40 * i, 20});
            const TPNGObject down = SolidPng(30, 27, Qt::yellow);
            Buttons[i]->SetPngDown(&down);
            Buttons[i]->SetGroupIndex(3);
        }
        Snapshot();
    }
    void Click(int i) {
        MoveTo(Buttons[i], {5, 5});
        Press(Buttons[i], {5, 5});
        Release(Buttons[i], {5, 5});
    }
    // Not owned here: the window deletes the buttons in TearDown.
    TPNGImageButtonEx* Buttons[3] = {};
};

TEST_F(GroupLatch, PressLatchesOneAndReleasesTheOthers) {
    TEventLog log;
    log.Watch(Buttons[0]);
    Click(0);
    EXPECT_TRUE(Buttons[0]->Down());
    EXPECT_EQ(Buttons[0]->CurrentPng(), &Buttons[0]->PngDown());
    EXPECT_EQ(std::count(log.Events.begin(), log.Events.end(), "up"),
              0); // a down button ignores releases
    // A leave normally restores the normal face; a latched button in a group has to keep its down
    // face through it.
    MoveAway();
    EXPECT_EQ(Buttons[0]->CurrentPng(), &Buttons[0]->PngDown());
    EXPECT_EQ(PixelOf(Buttons[0], 15, 13), qRgb(255, 255, 0));

    // Latching the second button must both clear the first one's state and repaint it, so the
    // state, the current face and the pixels are checked separately.
    Click(1);
    EXPECT_TRUE(Buttons[1]->Down());
    EXPECT_FALSE(Buttons[0]->Down());
    EXPECT_FALSE(Buttons[2]->Down());
    EXPECT_EQ(Buttons[0]->CurrentPng(), &Buttons[0]->PngImg());
    EXPECT_EQ(PixelOf(Buttons[0], 15, 13), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(Buttons[1], 15, 13), qRgb(255, 255, 0));
}

TEST_F(GroupLatch, OtherGroupsAndOtherParentsAreLeftAlone) {
    Buttons[2]->SetGroupIndex(4);
    Buttons[2]->SetDown(true);
    // Declared after the window exists and destroyed at the end of the test body, so it leaves its
    // parent before the window is deleted. It stays hidden, so it does not cover Buttons[0] and
    // the click still gets there.
    QWidget elsewhere(Window.get());
    TPNGImageButtonEx* stranger = TitleButton(&elsewhere, {0, 0});
    stranger->SetGroupIndex(3);
    stranger->SetDown(true);
    Click(0);
    EXPECT_TRUE(Buttons[2]->Down());
    EXPECT_TRUE(stranger->Down());
}

// Without a group index, SetDown alters how releases are handled but not the face. The log
// therefore ends with the click and has no "up".
TEST_F(ButtonWindow, DownByProgramKeepsTheFaceAndSwallowsReleases) {
    TPNGImageButtonEx* button = TitleButton(Window.get(), {20, 20});
    Snapshot();
    TEventLog log;
    log.Watch(button);
    button->SetDown(true);
    EXPECT_EQ(button->CurrentPng(), &button->PngImg());
    MoveTo(button, {5, 5});
    EXPECT_EQ(button->CurrentPng(), &button->PngOver()); // no group: enter still changes the face
    Press(button, {5, 5});
    Release(button, {5, 5});
    EXPECT_EQ(log.Events, (TEvents{"enter", "down 5,5", "click"}));
    // An ordinary release with these two faces would fall back to the normal face. The hover face
    // remaining here shows that the release rule was skipped as well.
    EXPECT_EQ(button->CurrentPng(), &button->PngOver());
    MoveAway();
    EXPECT_EQ(button->CurrentPng(), &button->PngImg());
}

} // namespace

} // namespace corvina
