// TModalSpeedButton: its colours, its caption, and the ways it is clicked.

#include "forms/ModalSpeedButton.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace corvina {

namespace {

// A window holding two buttons, shown and active, counting their clicks.
class ButtonWindow : public testing::Test {
protected:
    // The window deletes both buttons as its children, so the tests hold plain pointers and never
    // delete them. Focus needs an active window, so waiting for activation here keeps a test from
    // typing too early; if the wait fails, the test body is skipped.
    void SetUp() override {
        FWindow.resize(200, 100);
        FYes = new TModalSpeedButton(&FWindow);
        FYes->setGeometry(10, 10, 67, 30);
        FYes->SetCaption(QStringLiteral("是(&Y)"));
        FNo = new TModalSpeedButton(&FWindow);
        FNo->setGeometry(90, 10, 67, 30);
        FNo->SetCaption(QStringLiteral("否(&N)"));
        QObject::connect(FYes, &QAbstractButton::clicked, [this] { ++FYesClicks; });
        QObject::connect(FNo, &QAbstractButton::clicked, [this] { ++FNoClicks; });
        FWindow.show();
        QApplication::setActiveWindow(&FWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }

    // The key goes to the native window instead of a chosen button, so Qt routes it by focus or by
    // accelerator. The handle exists only once the window has been shown.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(FWindow.windowHandle(), key, modifiers);
    }

    QWidget FWindow;
    TModalSpeedButton* FYes = nullptr;
    TModalSpeedButton* FNo = nullptr;
    int FYesClicks = 0;
    int FNoClicks = 0;
};

TEST_F(ButtonWindow, EnterAndSpaceClickTheFocusedButton) {
    FNo->setFocus();
    Type(Qt::Key_Return);
    Type(Qt::Key_Enter);
    Type(Qt::Key_Space);
    EXPECT_EQ(FNoClicks, 3);
    EXPECT_EQ(FYesClicks, 0);
}

TEST_F(ButtonWindow, AcceleratorLetterClicksPlainOrWithAlt) {
    // With the focus on FNo first, a Y that counts for FYes must have come through its letter.
    FNo->setFocus();
    EXPECT_EQ(FYes->Accelerator(), QLatin1Char('Y'));
    Type(Qt::Key_Y);
    Type(Qt::Key_Y, Qt::AltModifier);
    Type(Qt::Key_N);
    EXPECT_EQ(FYesClicks, 2);
    EXPECT_EQ(FNoClicks, 1);
    Type(Qt::Key_X); // nobody's letter
    EXPECT_EQ(FYesClicks + FNoClicks, 3);
}

TEST_F(ButtonWindow, HiddenOrDisabledButtonIgnoresItsLetter) {
    FYes->hide();
    Type(Qt::Key_Y);
    // Shown again first, so that only the disabled state can hold back the second Y.
    FYes->show();
    FYes->setEnabled(false);
    Type(Qt::Key_Y);
    EXPECT_EQ(FYesClicks, 0);
}

TEST_F(ButtonWindow, NewCaptionMovesTheAccelerator) {
    FYes->SetCaption(QStringLiteral("确定(&O)"));
    Type(Qt::Key_Y);
    EXPECT_EQ(FYesClicks, 0);
    Type(Qt::Key_O);
    EXPECT_EQ(FYesClicks, 1);
    // Without an ampersand there is no accelerator, so the O that clicked a moment ago now leaves
    // the count at 1.
    FYes->SetCaption(QStringLiteral("取消"));
    EXPECT_TRUE(FYes->Accelerator().isNull());
    Type(Qt::Key_O);
    EXPECT_EQ(FYesClicks, 1);
}

TEST_F(ButtonWindow, FaceTurnsToTheHoverColourUnderTheMouse) {
    const QPoint corner(1, 1); // away from the caption and the focus mark
    EXPECT_EQ(FYes->grab().toImage().pixelColor(corner), QColor(66, 139, 202));
    QTest::mouseMove(FYes, FYes->rect().center());
    EXPECT_TRUE(FYes->IsHovered());
    EXPECT_EQ(FYes->grab().toImage().pixelColor(corner), QColor(14, 97, 185));
    // This point is inside the window but clear of both buttons, which reach no further than x 156
    // and y 39.
    QTest::mouseMove(&FWindow, QPoint(180, 90));
    EXPECT_FALSE(FYes->IsHovered());
    EXPECT_EQ(FYes->grab().toImage().pixelColor(corner), QColor(66, 139, 202));
}

// The horizontal extent of the white caption pixels.
std::pair<int, int> CaptionSpan(const QImage& image) {
    // The inverted start lets the first bright pixel set both ends; an image with none gives
    // {width, -1}.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // White has a grey value of 255, while the face colours (66, 139, 202) and (14, 97,
            // 185) come to 123 and 82, so a limit of 200 leaves the face out.
            if (qGray(image.pixel(x, y)) > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// The marked letter is underlined and the ampersand itself is not drawn.
TEST(ModalSpeedButton, CaptionUnderlinesTheAcceleratorInWhite) {
    TModalSpeedButton marked;
    marked.resize(67, 30);
    marked.SetCaption(QStringLiteral("确定(&O)"));
    TModalSpeedButton plain;
    plain.resize(67, 30);
    plain.SetCaption(QStringLiteral("确定(O)"));
    const QImage a = marked.grab().toImage();
    const QImage b = plain.grab().toImage();
    EXPECT_NE(a, b);
    const auto [left, right] = CaptionSpan(a);
    // A drawn ampersand would widen the centred text, so equal spans show that it takes no room;
    // the images may differ only by the underline.
    EXPECT_EQ(CaptionSpan(b), std::make_pair(left, right));
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 66);
    EXPECT_EQ(marked.font().pixelSize(), 12);
    EXPECT_EQ(marked.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(marked.focusPolicy(), Qt::StrongFocus);
}

} // namespace

} // namespace corvina
