/*
 * Drives a form's shadow through its whole life on a running Qt event loop: start, move, resize,
 * window states, switching off, detaching and destruction. One QApplication, held by a global test
 * environment, serves all the tests. Placing the shadow depends on timers and events, so the tests
 * change the form and then poll with qWaitFor, which keeps the loop running until the shadow's
 * geometry or visibility matches. Where hiding must take effect at once, they check without
 * waiting. The fixture begins with a shadow already in place, while the start and end tests build
 * their own forms.
 */
#include "decoration/f_ShadowFrame.h"
#include "tests/decoration/ShadowedForm.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace corvina {

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char name[] = "ShadowFrameTest";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};
// Registers during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and calls TearDown after the last test, so the application is gone before static
// objects are destroyed.
const auto* const Env = testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr int Wait = 3000; // generous: timers may be slow under the sanitizers

// The shadow reaches 16 pixels past each edge: a 620 x 416 form at (300, 200) gives (284, 184) and
// 652 x 448. The offset moves this rectangle right and down without changing its size.
QRect Grown(const QWidget& form, int offset = 0) {
    return form.geometry().adjusted(-16, -16, 16, 16).translated(offset, offset);
}

bool ShadowShown(const TFormShadow& shadow) {
    return shadow.ShadowWindow() != nullptr && shadow.ShadowWindow()->isVisible();
}

// The visibility check comes first because it also rules out a null shadow window.
bool ShadowAt(const TFormShadow& shadow, const QRect& r) {
    return ShadowShown(shadow) && shadow.ShadowWindow()->geometry() == r;
}

// A shown form whose shadow has been built and placed.
class ShadowFrame : public testing::Test {
protected:
    void SetUp() override {
        FForm = std::make_unique<TShadowedForm>();
        FForm->show();
        // Waiting here means a test that counts builds or moves the form starts from a finished
        // first build.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait));
    }
    TFormShadow& Shadow() { return *FForm->FShadow; }
    std::unique_ptr<TShadowedForm> FForm;
};

TEST(ShadowFrameStart, ShadowAppearsAfterActivationAroundTheForm) {
    TShadowedForm form;
    EXPECT_EQ(form.FShadow->ShadowWindow(), nullptr) << "nothing is built before activation";
    form.show();
    EXPECT_FALSE(ShadowShown(*form.FShadow)) << "activation waits for the timer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowShown(*form.FShadow); }, Wait));
    EXPECT_EQ(form.FShadow->ShadowWindow()->geometry(), QRect(284, 184, 652, 448));
    EXPECT_EQ(form.FShadow->Image().BuildCount(), 1);
    EXPECT_NE(QApplication::activeWindow(), form.FShadow->ShadowWindow());
    const Qt::WindowFlags flags = form.FShadow->ShadowWindow()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));

    // Under the form the shadow shows nothing, also after the deferred refresh.
    QTest::qWait(400);
    const TBitmap32& image = form.FShadow->Image().Image();
    // Image coordinates start 16 pixels outside the form, so a 620 x 416 form covers (16, 16) to
    // (635, 431). The points are its first pixel, one inside and its last.
    for (const QPoint p : {QPoint(16, 16), QPoint(300, 200), QPoint(635, 431)}) {
        const std::uint8_t* px = image.Pixel(p.x(), p.y());
        EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0) << p.x() << "," << p.y();
    }
    // Row 15 is the last one above the form, where the shadow does show.
    EXPECT_EQ(image.Pixel(300, 15)[3], 143);
    EXPECT_EQ(image.Pixel(300, 15)[0], 0);
}

// Having an owner form is not enough: without SetActive(true), showing, moving and resizing the
// form build nothing.
TEST(ShadowFrameStart, InactiveShadowLeavesTheFormAlone) {
    QWidget form(nullptr, Qt::FramelessWindowHint);
    form.setGeometry(100, 100, 200, 150);
    TFormShadow shadow(&form);
    shadow.SetOwnerForm(&form);
    form.show();
    form.move(120, 130);
    form.resize(260, 170);
    QTest::qWait(100);
    EXPECT_EQ(shadow.ShadowWindow(), nullptr);
    EXPECT_EQ(shadow.Image().BuildCount(), 0);
}

TEST_F(ShadowFrame, MoveFollowsWithoutRebuilding) {
    FForm->move(350, 260);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShadowAt(Shadow(), QRect(334, 244, 652, 448)); }, Wait));
    FForm->move(10, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait));
    // Two moves later the count is still that of the first build, as the image depends on the size
    // and not on the position.
    EXPECT_EQ(Shadow().Image().BuildCount(), 1);
}

TEST_F(ShadowFrame, ResizeRebuildsForTheNewSize) {
    for (const QSize size : {QSize(700, 500), QSize(400, 300), QSize(40, 30)}) {
        const int builds = Shadow().Image().BuildCount();
        FForm->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait))
            << size.width() << "x" << size.height();
        // Exactly one build for each new size; the 40 x 30 form ends with a 72 x 62 image.
        EXPECT_EQ(Shadow().Image().BuildCount(), builds + 1);
        EXPECT_EQ(Shadow().Image().Image().Width, size.width() + 32);
        EXPECT_EQ(Shadow().Image().Image().Height, size.height() + 32);
    }
    // The last form covers (16, 16) to (55, 45), so this point lies under it and must be blank
    // even at this small size.
    EXPECT_EQ(Shadow().Image().Image().Pixel(20, 20)[3], 0);
}

TEST_F(ShadowFrame, HidingMinimisingAndMaximisingHideTheShadow) {
    struct Step {
        const char* what;
        void (QWidget::*action)();
        bool shown;
    };
    // The order matters, as each step starts from the window state the previous one left.
    const Step steps[] = {
        {"hide", &QWidget::hide, false},
        {"show", &QWidget::show, true},
        {"minimise", &QWidget::showMinimized, false},
        {"restore", &QWidget::showNormal, true},
        {"maximise", &QWidget::showMaximized, false},
        {"restore", &QWidget::showNormal, true},
    };
    for (const Step& step : steps) {
        (FForm.get()->*step.action)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowShown(Shadow()) == step.shown; }, Wait))
            << step.what;
        if (step.shown) {
            // Becoming visible and reaching the right place are waited for separately, since a
            // restored form may still be settling into its geometry.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait))
                << step.what;
        }
    }
}

TEST_F(ShadowFrame, SwitchingOffHidesAtOnceAndStopsFollowing) {
    Shadow().SetActive(true); // already on: no new activation
    EXPECT_TRUE(Shadow().Active());
    Shadow().SetActive(false);
    EXPECT_FALSE(ShadowShown(Shadow()));
    FForm->move(500, 300);
    FForm->resize(300, 200);
    QTest::qWait(100);
    EXPECT_FALSE(ShadowShown(Shadow()));
    // The resize while switched off caused no build; the one for 300 x 200 comes only with the
    // next activation, which brings the count to 2.
    EXPECT_EQ(Shadow().Image().BuildCount(), 1);

    Shadow().SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait));
    EXPECT_EQ(Shadow().Image().BuildCount(), 2);
}

TEST_F(ShadowFrame, OffsetDisplacesTheShadow) {
    Shadow().SetOffset(6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm, 6)); }, Wait));
    // The offset lasts beyond the first placement: the form at (320, 210) puts the shadow at 320 -
    // 16 + 6 = 310 and 210 - 16 + 6 = 200.
    FForm->move(320, 210);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm, 6)); }, Wait));
}

TEST_F(ShadowFrame, EveryEventStillReachesTheForm) {
    const int moves = FForm->Moves, resizes = FForm->Resizes, hides = FForm->Hides,
              shows = FForm->Shows;
    FForm->move(310, 220);
    FForm->resize(600, 400);
    FForm->hide();
    FForm->show();
    QTest::qWait(50);
    // The window system may report a move or resize more than once, so these only have to grow,
    // while hide and show must arrive exactly once.
    EXPECT_GT(FForm->Moves, moves);
    EXPECT_GT(FForm->Resizes, resizes);
    EXPECT_EQ(FForm->Hides, hides + 1);
    EXPECT_EQ(FForm->Shows, shows + 1);
}

TEST_F(ShadowFrame, DetachingHidesAndStopsFollowing) {
    Shadow().SetOwnerForm(nullptr);
    EXPECT_FALSE(ShadowShown(Shadow()));
    FForm->move(100, 100);
    QTest::qWait(50);
    EXPECT_FALSE(ShadowShown(Shadow()));

    // No SetActive call is needed here: detaching leaves the shadow switched on, so a new owner is
    // enough to bring it back.
    Shadow().SetOwnerForm(FForm.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(Shadow(), Grown(*FForm)); }, Wait));
}

// A filter that swallows the form's hide event, so the shadow is never told.
class SwallowHide : public QObject {
protected:
    // Returning true ends the event's delivery; other event types pass through.
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Hide; }
};

TEST_F(ShadowFrame, WatchdogHidesTheShadowOfAFormThatVanishedUnnoticed) {
    SwallowHide swallow;
    // Qt runs the most recently installed filter first, so this one takes the hide event before
    // any filter installed earlier.
    FForm->installEventFilter(&swallow);
    FForm->hide();
    QTest::qWait(50);
    // Still visible after 50 ms, which proves the hide went unnoticed and that only the later
    // check can remove the shadow.
    EXPECT_TRUE(ShadowShown(Shadow()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ShadowShown(Shadow()); }, 5000 + Wait));
    FForm->removeEventFilter(&swallow);
}

TEST(ShadowFrameStart, DetachingBeforeTheStartTimerFiredKeepsTheRequest) {
    TShadowedForm form;
    form.show(); // requests the start
    TShadowedForm other;
    other.move(40, 50);
    other.show();
    // No event loop has run since show(), so the start is still pending; it must carry over to the
    // new owner.
    form.FShadow->SetOwnerForm(&other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowAt(*form.FShadow, Grown(other)); }, Wait));
}

TEST(ShadowFrameEnd, DestroyingTheFormDetachesAShadowThatOutlivesIt) {
    auto form = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    form->setGeometry(50, 60, 300, 200);
    // Without a parent the shadow is not deleted along with the form.
    auto shadow = std::make_unique<TFormShadow>(nullptr);
    shadow->SetOwnerForm(form.get());
    form->show();
    shadow->SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowShown(*shadow); }, Wait));

    form.reset();
    EXPECT_EQ(shadow->OwnerForm(), nullptr);
    EXPECT_FALSE(ShadowShown(*shadow));
    QTest::qWait(300); // pending timers find no form
    // With no owner form these setters must still be harmless and show nothing.
    shadow->SetOffset(3);
    shadow->SetActive(false);
    shadow->SetActive(true);
    QTest::qWait(50);
    EXPECT_FALSE(ShadowShown(*shadow));
}

TEST(ShadowFrameEnd, FormFreesItsShadowAndTheShadowWindow) {
    auto form = std::make_unique<TShadowedForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShadowShown(*form->FShadow); }, Wait));
    // QPointer turns null when its object is deleted, so both can be checked after the form is
    // gone.
    QPointer<QWidget> window = form->FShadow->ShadowWindow();
    QPointer<TFormShadow> shadow = form->FShadow;
    form.reset();
    EXPECT_TRUE(shadow.isNull());
    EXPECT_TRUE(window.isNull());
    // Runs the loop once more so that a timer or event left over from the deleted objects would
    // fire within this test.
    QTest::qWait(50);
}

} // namespace

} // namespace corvina
