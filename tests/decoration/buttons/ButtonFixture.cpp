/*
 * Gives the button tests a QApplication and a visible window to work in. The application is
 * created before the first test and destroyed after the last, because widgets cannot exist without
 * it. A test gets a fresh window from SetUp and adds its buttons as children, which TearDown
 * deletes with the window. Positions in a button are mapped to the window and sent to its native
 * handle, so Qt itself picks the receiving widget.
 */
#include "tests/decoration/buttons/ButtonFixture.h"

#include <QApplication>
#include <QTest>

namespace corvina {

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "image_button_test";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] const auto* const RegisteredApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace

void ButtonWindow::SetUp() {
    Window = std::make_unique<QWidget>();
    Window->setAutoFillBackground(true);
    QPalette palette = Window->palette();
    palette.setColor(QPalette::Window, Background);
    Window->setPalette(palette);
    Window->resize(200, 120);
    Window->move(0, 0);
    Window->show();
    // Input needs the native handle that show() creates, so a window that does not appear ends the
    // test here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    MoveAway(); // the pointer starts inside the window, away from the buttons
}

void ButtonWindow::TearDown() {
    Window.reset();
}

QImage ButtonWindow::Snapshot() {
    // RGB32 pixels read back with full alpha, so they compare equal to qRgb values.
    return Window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb ButtonWindow::PixelOf(const QWidget* button, int x, int y) {
    return Snapshot().pixel(button->mapTo(Window.get(), QPoint(x, y)));
}

void ButtonWindow::MoveTo(const QWidget* button, QPoint at) {
    QTest::mouseMove(Window->windowHandle(), button->mapTo(Window.get(), at));
}

void ButtonWindow::MoveAway() {
    QTest::mouseMove(Window->windowHandle(), QPoint(195, 115));
}

void ButtonWindow::Press(const QWidget* button, QPoint at, Qt::MouseButton which) {
    QTest::mousePress(Window->windowHandle(), which, {}, button->mapTo(Window.get(), at));
}

void ButtonWindow::Release(const QWidget* button, QPoint at, Qt::MouseButton which) {
    QTest::mouseRelease(Window->windowHandle(), which, {}, button->mapTo(Window.get(), at));
}

} // namespace corvina
