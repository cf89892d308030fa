// ShowMsgDlg answers: every kind, button and remind state, the keyboard, and every way of closing.

#include "forms/ModalSpeedButton.h"
#include "forms/f_MsgDlgBox.h"
#include "tests/forms/DialogTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvina {

namespace {

// Not blank, so a dialog given this text shows its remind row; the tests pass an empty string
// where they want no row.
const std::string Remind = "下次不再提示";

// A failed ASSERT returns from this helper only, and the caller carries on with its next step. The
// visibility check matters because a test click is sent straight to the widget and does not itself
// prove that a user could reach it.
void Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Keys go to the dialog's native window, so they reach the focused control and the shortcuts
// the way typed keys do.
void Type(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(dialog->windowHandle(), key, modifiers);
}

// The box ends up ticked when exactly one of RemindChecked and ToggleRemind is true. ToggleRemind
// needs RemindShown, because Click refuses a hidden box.
struct TButtonCase {
    int Kind;
    const char* Button; // the control clicked
    bool RemindShown;
    bool RemindChecked; // initial state
    bool ToggleRemind;  // the user clicks the box before the button
    int Expected;
};

// Googletest prints a failing parameter through this operator, for example "kind 3 sBtnLeft remind
// 1/0 toggled". It has to stay in the namespace of the struct to be found.
std::ostream& operator<<(std::ostream& os, const TButtonCase& c) {
    return os << "kind " << c.Kind << ' ' << c.Button << " remind " << c.RemindShown << '/'
              << c.RemindChecked << (c.ToggleRemind ? " toggled" : "");
}

class MsgDlgButtons : public testing::TestWithParam<TButtonCase> {};

TEST_P(MsgDlgButtons, AnswerFollowsButtonAndRemindBox) {
    const TButtonCase& c = GetParam();
    // The steps are handed over before ShowMsgDlg is called, because that call returns only with
    // the answer and leaves no later moment to click. The box is toggled before the button, since
    // the button ends the dialog.
    auto run = WhenModal([&](QWidget* dialog) {
        if (c.ToggleRemind) {
            Click(Control<QCheckBox>(dialog, "cbxRemind"));
        }
        Click(Control<TModalSpeedButton>(dialog, c.Button));
    });
    // RemindChecked is passed on even when the text is empty; the text alone decides whether the
    // row is asked for.
    const int answer = ShowMsgDlg(static_cast<TMsgKind>(c.Kind), "要继续吗？", "", c.RemindChecked,
                                  c.RemindShown ? Remind : std::string());
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
    EXPECT_EQ(answer, c.Expected);
}

// For kinds 3 to 6 a ticked box multiplies the left and right answers by ten, and its state at the
// moment of the button click counts. With kind 3 and sBtnLeft, a clear box that is toggled gives
// 10, while a ticked box that is toggled gives 1 again.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, MsgDlgButtons,
    testing::Values(
        // Kinds 0 to 2: the one button answers 1, whatever the remind box says.
        TButtonCase{0, "sBtnLeft", false, false, false, 1},
        TButtonCase{0, "sBtnLeft", true, true, false, 1},
        TButtonCase{1, "sBtnLeft", false, false, false, 1},
        TButtonCase{1, "sBtnLeft", true, true, false, 1},
        TButtonCase{2, "sBtnLeft", false, false, false, 1},
        TButtonCase{2, "sBtnLeft", true, false, true, 1},
        // Kinds 3, 5 and 6: left 1 or 10, right 3 or 30.
        TButtonCase{3, "sBtnLeft", false, false, false, 1},
        TButtonCase{3, "sBtnLeft", true, true, false, 10},
        TButtonCase{3, "sBtnLeft", true, false, true, 10},
        TButtonCase{3, "sBtnLeft", true, true, true, 1},
        TButtonCase{3, "sBtnRight", true, false, false, 3},
        TButtonCase{3, "sBtnRight", true, true, false, 30},
        TButtonCase{5, "sBtnLeft", true, false, false, 1},
        TButtonCase{5, "sBtnLeft", true, true, false, 10},
        TButtonCase{5, "sBtnRight", false, false, false, 3},
        TButtonCase{5, "sBtnRight", true, true, false, 30},
        TButtonCase{6, "sBtnLeft", true, false, false, 1},
        TButtonCase{6, "sBtnLeft", true, true, false, 10},
        TButtonCase{6, "sBtnRight", false, false, false, 3},
        TButtonCase{6, "sBtnRight", true, false, true, 30},
        // Kind 4: the centre button answers 2 whatever the box says.
        TButtonCase{4, "sBtnLeft", true, false, false, 1},
        TButtonCase{4, "sBtnLeft", true, true, false, 10},
        TButtonCase{4, "sBtnCenter", true, false, false, 2},
        TButtonCase{4, "sBtnCenter", true, true, false, 2},
        TButtonCase{4, "sBtnRight", true, false, false, 3},
        TButtonCase{4, "sBtnRight", true, true, false, 30}));

// A hidden remind row keeps its box clear, whatever RemindChecked asks for.
TEST(MsgDlgRemind, BlankRemindTextShowsNoRowAndLeavesTheBoxClear) {
    auto run = WhenModal([](QWidget* dialog) {
        EXPECT_FALSE(Control<QWidget>(dialog, "pnlRemind")->isVisible());
        Click(Control<TModalSpeedButton>(dialog, "sBtnLeft"));
    });
    // The text is not empty but holds only white space, which counts as blank. The box was asked
    // to be ticked, so an answer of 1 instead of 10 shows that the request was dropped.
    EXPECT_EQ(ShowMsgDlg(mkOkCancel, "确定吗？", "", true, " \t "), 1);
    EXPECT_TRUE(run->sawDialog);
}

// White space matters only for deciding whether the text is blank; the label keeps the outer
// spaces. The box starts ticked and is left alone, so the right button's 3 becomes 30.
TEST(MsgDlgRemind, RowShowsTheUntrimmedTextAndTheInitialState) {
    auto run = WhenModal([](QWidget* dialog) {
        EXPECT_TRUE(Control<QWidget>(dialog, "pnlRemind")->isVisible());
        EXPECT_EQ(Control<QLabel>(dialog, "lblRemind")->text(), QStringLiteral(" 记住选择 "));
        EXPECT_TRUE(Control<QCheckBox>(dialog, "cbxRemind")->isChecked());
        Click(Control<TModalSpeedButton>(dialog, "sBtnRight"));
    });
    EXPECT_EQ(ShowMsgDlg(mkOkCancel, "确定吗？", "", true, " 记住选择 "), 30);
    EXPECT_TRUE(run->sawDialog);
}

// Name also becomes the last part of the test's name, so it must be unique within the table and
// made of letters, digits or underscores. RemindChecked both shows the remind row and ticks its
// box.
struct TKeyCase {
    const char* Name;
    int Kind;
    bool RemindChecked;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Keys;
    int Expected;
};

std::ostream& operator<<(std::ostream& os, const TKeyCase& c) {
    return os << c.Name;
}

class MsgDlgKeys : public testing::TestWithParam<TKeyCase> {};

TEST_P(MsgDlgKeys, KeyboardAnswers) {
    const TKeyCase& c = GetParam();
    auto run = WhenModal([&](QWidget* dialog) {
        // The keys are sent in order without checking whether the dialog is still open, so a key
        // that answers belongs at the end of its list.
        for (const auto& [key, modifiers] : c.Keys) {
            Type(dialog, key, modifiers);
        }
    });
    // No remind row: the first button has the focus when the dialog opens.
    const std::string remind = c.RemindChecked ? Remind : std::string();
    EXPECT_EQ(ShowMsgDlg(static_cast<TMsgKind>(c.Kind), "问题", "", c.RemindChecked, remind),
              c.Expected);
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
}

using KeyList = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;

// The same letter can give different answers: N is on the centre button of kind 4 and answers 2,
// but on the right button of kinds 5 and 6, where it answers 3, or 30 with the box ticked. In
// TabThenSpace kind 3 has no centre button, so one Tab goes from left to right and Space answers
// 3. The cases with a ticked box use letters, which do not depend on where the focus starts.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, MsgDlgKeys,
    testing::Values(
        TKeyCase{"EnterOnTheFocusedButton", 0, false, KeyList{{Qt::Key_Return, {}}}, 1},
        TKeyCase{"SpaceOnTheFocusedButton", 3, false, KeyList{{Qt::Key_Space, {}}}, 1},
        TKeyCase{"TabThenSpace", 3, false, KeyList{{Qt::Key_Tab, {}}, {Qt::Key_Space, {}}}, 3},
        TKeyCase{"PlainO", 3, false, KeyList{{Qt::Key_O, {}}}, 1},
        TKeyCase{"AltO", 0, false, KeyList{{Qt::Key_O, Qt::AltModifier}}, 1},
        TKeyCase{"PlainN", 4, false, KeyList{{Qt::Key_N, {}}}, 2},
        TKeyCase{"AltN", 5, false, KeyList{{Qt::Key_N, Qt::AltModifier}}, 3},
        TKeyCase{"PlainYWithRemindTicked", 4, true, KeyList{{Qt::Key_Y, {}}}, 10},
        TKeyCase{"AltYWithRemindTicked", 6, true, KeyList{{Qt::Key_Y, Qt::AltModifier}}, 10},
        TKeyCase{"PlainNWithRemindTicked", 6, true, KeyList{{Qt::Key_N, {}}}, 30},
        // Letters of other kinds' buttons do nothing; Esc then ends it.
        TKeyCase{"ForeignLetters", 3, false,
                 KeyList{{Qt::Key_Y, {}}, {Qt::Key_N, {}}, {Qt::Key_Escape, {}}}, 3}),
    [](const testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.Name); });

// Closing without a button: Esc, the close cross and a close request of the window system.
enum class TCloseWay { Escape, CloseCross, CloseRequest };

// The parameter pairs a kind with a way of closing, so each kind is closed in each way: nine kinds
// and three ways make 27 cases.
class MsgDlgClose : public testing::TestWithParam<std::tuple<int, TCloseWay>> {};

TEST_P(MsgDlgClose, AnswersThree) {
    const int kind = std::get<0>(GetParam());
    const TCloseWay way = std::get<1>(GetParam());
    auto run = WhenModal([way](QWidget* dialog) {
        switch (way) {
        case TCloseWay::Escape:
            Type(dialog, Qt::Key_Escape);
            break;
        case TCloseWay::CloseCross:
            Click(Control<QWidget>(dialog, "Image2"));
            break;
        case TCloseWay::CloseRequest:
            // Closing the native window sends the dialog a close event without going through any
            // of its controls.
            dialog->windowHandle()->close();
            break;
        }
    });
    // A ticked remind box does not turn a close into 30.
    EXPECT_EQ(ShowMsgDlg(static_cast<TMsgKind>(kind), "消息", "细节", true, Remind), 3);
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
}

// Kind 7 shows no answer buttons at all, and 255 lies outside the numbered kinds, so closing has
// to work without relying on a button.
INSTANTIATE_TEST_SUITE_P(EveryKind, MsgDlgClose,
                         testing::Combine(testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 255),
                                          testing::Values(TCloseWay::Escape, TCloseWay::CloseCross,
                                                          TCloseWay::CloseRequest)));

// The detail button opens and closes the panel without ending the dialog.
TEST(MsgDlgDetail, DetailButtonDoesNotAnswer) {
    // Three clicks open, close and reopen the panel, so it must be visible at the end. The centre
    // button then answers 2, which shows that the dialog was still waiting for its answer.
    auto run = WhenModal([](QWidget* dialog) {
        auto* detail = Control<TModalSpeedButton>(dialog, "sBtnDetail");
        Click(detail);
        Click(detail);
        Click(detail);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(Control<QWidget>(dialog, "pnlDetail")->isVisible());
        Click(Control<TModalSpeedButton>(dialog, "sBtnCenter"));
    });
    EXPECT_EQ(ShowMsgDlg(mkYesNoCancel, "保存吗？", "第一行\n第二行"), 2);
    EXPECT_TRUE(run->sawDialog);
}

// Esc also ends the dialog while the detail text has the keyboard.
TEST(MsgDlgDetail, EscapeFromTheDetailTextAnswersThree) {
    auto run = WhenModal([](QWidget* dialog) {
        // The panel has to be open first, because a control inside a hidden panel cannot take the
        // focus.
        Click(Control<TModalSpeedButton>(dialog, "sBtnDetail"));
        auto* text = Control<QWidget>(dialog, "moInfo");
        text->setFocus();
        // The focused control is offered a key before its parents, so without this check Esc could
        // end the dialog from another control and the test would prove nothing about the text.
        ASSERT_TRUE(text->hasFocus());
        Type(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMsgDlg(mkOkCancel, "继续吗？", "细节"), 3);
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
}

} // namespace

} // namespace corvina
