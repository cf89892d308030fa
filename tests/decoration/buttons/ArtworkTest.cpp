// The compiled-in pictures load at the sizes the windows lay them out at, and the font family the
// windows ask for resolves to the installed CJK font.

#include "decoration/artwork/Artwork.h"

#include "decoration/Fonts.h"
#include "decoration/f_BrelImageButton.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace corvina {

namespace {

struct TArtworkCase {
    const char* Path;
    int Width;
    int Height;
};

const TArtworkCase Pictures[] = {
    {decoration::MinimizeNormal, 30, 27},     {decoration::MinimizeHover, 30, 27},
    {decoration::CloseNormal, 30, 27},        {decoration::CloseHover, 30, 27},
    {decoration::MainBanner, 620, 241},       {decoration::DownloadNowNormal, 215, 57},
    {decoration::DownloadNowHover, 215, 57},  {decoration::DownloadNowPressed, 215, 57},
    {decoration::DownloadNormal, 196, 50},    {decoration::DownloadHover, 196, 50},
    {decoration::DownloadPressed, 196, 50},   {decoration::ChangeNormal, 70, 26},
    {decoration::ChangeHover, 70, 26},        {decoration::ChangePressed, 70, 26},
    {decoration::InstallNormal, 194, 48},     {decoration::InstallHover, 194, 48},
    {decoration::InstallPressed, 194, 48},    {decoration::GrayArrow, 14, 15},
    {decoration::LineTelecomCaption, 33, 17}, {decoration::LineUnicomCaption, 33, 17},
    {decoration::ProgressTrack, 551, 19},     {decoration::ProgressFill, 551, 19},
    {decoration::InfoTitleBar, 737, 26},      {decoration::InfoSign, 60, 54},
    {decoration::UseIeNormal, 105, 17},       {decoration::UseIeHover, 105, 17},
    {decoration::ReloadNormal, 66, 27},       {decoration::ReloadHover, 66, 27},
    {decoration::ReloadPressed, 66, 27},      {decoration::MsgFrame, 340, 303},
    {decoration::MsgTitle, 338, 35},          {decoration::MsgCloseNormal, 26, 26},
    {decoration::MsgCloseHover, 26, 26},      {decoration::MsgIconInfo, 48, 48},
    {decoration::MsgIconError, 48, 48},       {decoration::MsgIconWarning, 48, 48},
    {decoration::MsgIconConfirm, 48, 48},     {decoration::MsgButtonBar, 338, 46},
};

// The application object of a fixture; its arguments must outlive it.
std::unique_ptr<QApplication> MakeApp() {
    static int argc = 1;
    static char name[] = "artwork_test";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

class ArtworkApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        App = MakeApp();
        decoration::InitArtwork();
        decoration::InstallFontSubstitutes();
    }
    static void TearDownTestSuite() { App.reset(); }
    static inline std::unique_ptr<QApplication> App;
};

TEST_F(ArtworkApp, EveryPictureLoadsAtItsLayoutSize) {
    for (const TArtworkCase& c : Pictures) {
        TPNGObject png;
        ASSERT_TRUE(png.LoadFromFile(QString::fromLatin1(c.Path))) << c.Path;
        EXPECT_EQ(png.Width(), c.Width) << c.Path;
        EXPECT_EQ(png.Height(), c.Height) << c.Path;
        EXPECT_EQ(png.ColorType(), TPngColorType::RGBAlpha) << c.Path;
    }
}

// Screens scaled by two get every picture drawn at twice the resolution, the same picture: its
// colours match the layout-size drawing where both are flat.
TEST_F(ArtworkApp, EveryPictureHasADrawingAtTwiceTheResolution) {
    for (const TArtworkCase& c : Pictures) {
        QString sharp = QString::fromLatin1(c.Path);
        sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        const QImage twice(sharp);
        ASSERT_FALSE(twice.isNull()) << qPrintable(sharp);
        EXPECT_EQ(twice.size(), QSize(2 * c.Width, 2 * c.Height)) << qPrintable(sharp);
        const QImage once(QString::fromLatin1(c.Path));
        const QPoint centre(c.Width / 2, c.Height / 2);
        EXPECT_LE(std::abs(qAlpha(once.pixel(centre)) - qAlpha(twice.pixel(2 * centre))), 64)
            << qPrintable(sharp);
    }
}

// The pictures are decoded by our own reader or kept as ready pixels by the build: they must be
// the pixels Qt's reader gives, drawings at twice the resolution included.
TEST_F(ArtworkApp, EveryPictureDecodesAsQtReadsIt) {
    for (const TArtworkCase& c : Pictures) {
        QString sharp = QString::fromLatin1(c.Path);
        sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        for (const QString& path : {QString::fromLatin1(c.Path), sharp}) {
            EXPECT_EQ(decoration::DecodeArtwork(path),
                      QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << qPrintable(path);
        }
    }
    EXPECT_TRUE(decoration::DecodeArtwork(QStringLiteral(":/artwork/none.png")).isNull());
}

// The first frame's pictures are drawn from where the build put their ready pixels: neither the
// picture nor the pixmap made of it copies them, also at twice the resolution.
TEST_F(ArtworkApp, FirstFramePicturesAreDrawnWhereTheyLie) {
    for (const char* path :
         {":/artwork/main/banner.png", ":/artwork/main/banner@2x.png",
          ":/artwork/main/download_now_normal.png", ":/artwork/main/download_now_normal@2x.png"}) {
        QString readyPath = QString::fromLatin1(path).replace(QStringLiteral(":/artwork/"),
                                                              QStringLiteral(":/ready/"));
        readyPath.replace(QStringLiteral(".png"), QStringLiteral(".argb"));
        const QResource ready(readyPath);
        ASSERT_TRUE(ready.isValid()) << path;
        const uchar* pixels = ready.data() + 12; // after the header
        QImage picture = decoration::DecodeArtwork(QString::fromLatin1(path));
        EXPECT_EQ(picture.constBits(), pixels) << path;
        picture.setDevicePixelRatio(2); // as a sharp drawing is marked
        EXPECT_EQ(QPixmap::fromImage(std::move(picture)).toImage().constBits(), pixels) << path;
    }
}

TEST_F(ArtworkApp, TitleButtonTakesItsFacesFromTheResources) {
    QWidget panel;
    auto* button = new TPNGImageButtonEx(&panel);
    ASSERT_TRUE(button->LoadPng(TPngFace::Img, QString::fromLatin1(decoration::MinimizeNormal)));
    ASSERT_TRUE(button->LoadPng(TPngFace::Over, QString::fromLatin1(decoration::MinimizeHover)));
    EXPECT_EQ(button->size(), QSize(30, 27));
    EXPECT_FALSE(button->LoadPng(TPngFace::Down, QStringLiteral(":/artwork/none.png")));
    EXPECT_TRUE(button->PngDown().IsEmpty());
}

TEST_F(ArtworkApp, WindowFontNameResolvesToTheStandInFont) {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(15);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(decoration::StandInFontFamily));
    // Chinese text is drawn from the font itself, not from a fallback.
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x4E0B))); // 下
}

// Windows scaled by two: an image button paints the drawing at twice the resolution in its face's
// place and keeps the face's layout size, as every other picture of the windows does.
class SharpArtworkApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_SCALE_FACTOR", "2");
        App = MakeApp();
        decoration::InitArtwork();
    }
    static void TearDownTestSuite() {
        App.reset();
        qunsetenv("QT_SCALE_FACTOR");
    }
    static inline std::unique_ptr<QApplication> App;
};

TEST_F(SharpArtworkApp, ImageButtonPaintsTheDrawingAtTwiceTheResolution) {
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2);
    for (const char* path :
         {decoration::MinimizeNormal, decoration::CloseHover, decoration::ReloadNormal}) {
        QWidget panel;
        auto* button = new TPNGImageButtonEx(&panel);
        ASSERT_TRUE(button->LoadPng(TPngFace::Img, QString::fromLatin1(path))) << path;
        EXPECT_EQ(button->size(), QSize(button->PngImg().Width(), button->PngImg().Height()));
        QImage painted(button->size() * 2, QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(2);
        painted.fill(Qt::transparent);
        button->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        painted.setDevicePixelRatio(1);
        QString sharp = QString::fromLatin1(path);
        sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        EXPECT_EQ(painted.convertToFormat(QImage::Format_ARGB32),
                  QImage(sharp).convertToFormat(QImage::Format_ARGB32))
            << path;
    }
}

} // namespace

} // namespace corvina
