// The controls of the main window's start page that are drawn here: the download lines' radio
// buttons with their captions, and the pictures whose faces load when first shown.
#include "decoration/artwork/Artwork.h"
#include "forms/LineButton.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <utility>

namespace corvina {

namespace {

QImage Rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(LineButton, CaptionTakesTheClickAndTheMarkShowsTheChoice) {
    QWidget panel;
    panel.resize(120, 40);
    auto* first = new TLineButton(QString::fromUtf8("电信"), &panel);
    auto* second = new TLineButton(QString::fromUtf8("联通"), &panel);
    first->setGeometry(6, 12, 49, 17);
    second->setGeometry(54, 12, 49, 17);
    first->setChecked(true);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(40, 8)); // on the caption's right end
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());

    // The mark's centre: navy when chosen, white otherwise; transparent around the control.
    const QImage chosen = Rendered(*second);
    const QImage other = Rendered(*first);
    EXPECT_EQ(chosen.pixelColor(6, 8), QColor(0, 0, 128));
    EXPECT_EQ(other.pixelColor(6, 8), QColor(Qt::white));
    EXPECT_EQ(qAlpha(other.pixel(6, 0)), 0);
}

bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

// A caption drawn from its artwork picture is the caption the button draws from its text, pixel
// for pixel, on the start page's white.
TEST(LineButton, CaptionPictureShowsTheTextAsDrawnThere) {
    for (const auto& [words, artwork] : {std::pair{"电信", decoration::LineTelecomCaption},
                                         std::pair{"联通", decoration::LineUnicomCaption}}) {
        QWidget panel;
        panel.resize(49, 34);
        FillBackground(&panel, Qt::white);
        auto* drawn = new TLineButton(QString::fromUtf8(words), &panel);
        auto* pictured = new TLineButton(QString::fromUtf8(words), &panel);
        drawn->setGeometry(0, 0, 49, 17);
        pictured->setGeometry(0, 17, 49, 17);
        for (TLineButton* button : {drawn, pictured}) {
            button->setFont(WindowFont(11));
        }
        pictured->SetCaptionArtwork(artwork);
        const QImage both = Rendered(panel);
        const QImage fromText = both.copy(16, 0, 33, 17);
        EXPECT_EQ(both.copy(16, 17, 33, 17), fromText) << words;
        EXPECT_TRUE(HasInk(fromText)) << words;
    }
}

TEST(Picture, FacesLoadWhenFirstShown) {
    QWidget panel;
    auto* picture = new TPicture(&panel);
    picture->setGeometry(0, 0, 215, 57);
    picture->SetArtwork(decoration::DownloadNowNormal, decoration::DownloadNowHover);
    const auto face = [](const char* path) {
        return decoration::LoadArtwork(path).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    };
    EXPECT_EQ(Rendered(*picture), face(decoration::DownloadNowNormal));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(picture, &enter);
    EXPECT_EQ(Rendered(*picture), face(decoration::DownloadNowHover));
}

// A picture button is a button for the keyboard: Tab reaches it, Space and Enter click it, and
// its focus mark shows only while the keyboard gave it the focus; a click leaves the focus alone.
TEST(Picture, PushButtonTakesTheKeyboardAndMarksItsFocus) {
    QWidget window;
    window.resize(300, 80);
    auto* first = new TPicture(&window);
    auto* second = new TPicture(&window);
    for (TPicture* picture : {first, second}) {
        picture->SetArtwork(decoration::DownloadNowNormal);
        picture->SetPushButton(QStringLiteral("立即下载"));
    }
    first->setGeometry(0, 0, 100, 40);
    second->setGeometry(150, 0, 100, 40);
    int clicks = 0;
    QObject::connect(second, &TPicture::Clicked, [&clicks] { ++clicks; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage unmarked = second->grab().toImage();

    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_NE(second->grab().toImage(), unmarked);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(second, key);
    }
    EXPECT_EQ(clicks, 3);

    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus()); // a click takes no focus
    second->clearFocus();
    second->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(second->grab().toImage(), unmarked);
}

} // namespace

} // namespace corvina
