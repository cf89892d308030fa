// ShowInfoDlg: the three controls, closing by the window system, Esc, and the fixed place.

#include "forms/f_Info.h"
#include "platform/gui/TopLevelPlacement.h"
#include "tests/forms/DialogTestSupport.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <ostream>

namespace corvina {

namespace {

// A control that is missing or hidden fails the assertion and returns from this helper only,
// before the click; the calling test carries on, so it still has to check how the dialog ended.
void ClickControl(QWidget* dialog, const char* name) {
    QWidget* control = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    ASSERT_TRUE(control->isVisible()) << name;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

struct TInfoCase {
    const char* Control;
    int Expected;
};

// GoogleTest prints a failing parameter through this operator, so the report names the control.
std::ostream& operator<<(std::ostream& os, const TInfoCase& c) {
    return os << c.Control;
}

class InfoDlgChoice : public testing::TestWithParam<TInfoCase> {};

TEST_P(InfoDlgChoice, ControlGivesItsChoice) {
    const TInfoCase& c = GetParam();
    // Set up before ShowInfoDlg, which returns only once the dialog has closed; the lambda runs
    // while it is open.
    auto run = WhenModal([&](QWidget* dialog) { ClickControl(dialog, c.Control); });
    EXPECT_EQ(ShowInfoDlg(), c.Expected);
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
}

INSTANTIATE_TEST_SUITE_P(ThreeControls, InfoDlgChoice,
                         testing::Values(TInfoCase{"btnClose", 0}, TInfoCase{"btnUseIE", 1},
                                         TInfoCase{"btnReLoad", 2}));

TEST(InfoDlg, CloseRequestGivesZero) {
    // Closes through the native window handle, not a control, and must give the same 0 as
    // btnClose.
    auto run = WhenModal([](QWidget* dialog) { dialog->windowHandle()->close(); });
    EXPECT_EQ(ShowInfoDlg(), 0);
    EXPECT_TRUE(run->sawDialog);
    EXPECT_FALSE(run->leftOpen);
}

TEST(InfoDlg, EscapeLeavesItOpen) {
    auto run = WhenModal([](QWidget* dialog) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
    });
    // The driver's own close gives 0 as well, so this result alone cannot show that Esc was
    // ignored; leftOpen can.
    EXPECT_EQ(ShowInfoDlg(), 0);
    EXPECT_TRUE(run->leftOpen); // closed by the driver, not by Esc
}

TEST(InfoDlg, OpensAtItsFixedPlaceEveryTime) {
    // The first pass leaves the dialog at (10, 20); the second shows that the next opening doesn't
    // start from there.
    for (int call = 0; call < 2; ++call) {
        auto run = WhenModal([](QWidget* dialog) {
            // Qt's offscreen screen (800 x 600) is too small for the designed place.
            const QRect designed(482, 281, 413, 161);
            // Only the top-left corner goes through FitOnScreen; the size stays 413 x 161. The
            // designed right edge, 482 + 413 = 895, is past the screen's 800.
            EXPECT_EQ(dialog->geometry(),
                      QRect(platform::gui::FitOnScreen(designed), designed.size()));
            dialog->move(10, 20); // dragged away
            ClickControl(dialog, "btnReLoad");
        });
        EXPECT_EQ(ShowInfoDlg(), 2);
        EXPECT_TRUE(run->sawDialog);
    }
}

// Each rectangle is relative to the control's parent widget: pnl_bottom ends at 120 + 41 = 161,
// the dialog's height. The dialog is never shown, so the layout must be complete after
// construction.
TEST(InfoDlg, ControlsSitWhereTheLayoutPutsThem) {
    Tfrm_Info dialog;
    const std::pair<const char*, QRect> places[] = {
        {"pnl_Titile", {0, 0, 413, 35}},   {"lblSysTitle", {17, 7, 60, 19}},
        {"pnlMinClose", {332, 0, 81, 27}}, {"btnClose", {51, 0, 30, 27}},
        {"Image1", {13, 49, 60, 54}},      {"Label1", {75, 53, 329, 43}},
        {"pnl_bottom", {0, 120, 413, 41}}, {"btnUseIE", {19, 15, 105, 17}},
        {"btnReLoad", {331, 8, 66, 27}}};
    for (const auto& [name, rect] : places) {
        QWidget* control = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->geometry(), rect) << name;
    }
    // With nothing clicked the choice is already 0, the same value as closing.
    EXPECT_EQ(dialog.Choice(), 0);
    EXPECT_EQ(dialog.size(), QSize(413, 161));
    auto* shadow = dialog.findChild<TFormShadow*>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->OwnerForm(), &dialog);
}

} // namespace

} // namespace corvina
