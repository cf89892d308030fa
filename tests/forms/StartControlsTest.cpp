// The controls of the main window's start page that are drawn here: the download lines' radio
// buttons, the pictures whose faces load when first shown, and the start-up warm-up.
#include "decoration/Fonts.h"
#include "decoration/artwork/Artwork.h"
#include "forms/LineButton.h"
#include "forms/MainWindowWarmup.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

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

// The warm-up may still be loading when it goes (a program that ends at once). Filling the font
// database beside the main thread's own font use leaves the window font resolved as before.
TEST(MainWindowWarmup, EndsAtAnyTimeAndFillsTheFontDatabaseBeside) {
    for (int i = 0; i < 20; ++i) {
        const TMainWindowWarmup warmup;
    }
    const TMainWindowWarmup warmup;
    std::jthread filling = warmup.FillFontDatabase();
    EXPECT_EQ(QFontInfo(WindowFont(11)).family(),
              QString::fromLatin1(decoration::StandInFontFamily));
    filling.join();
    EXPECT_TRUE(
        QFontDatabase::families().contains(QString::fromLatin1(decoration::StandInFontFamily)));
}

} // namespace

} // namespace corvina
