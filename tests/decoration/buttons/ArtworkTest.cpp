// The compiled-in pictures load at the sizes the windows lay them out at, and the font family the
// windows ask for resolves to the installed CJK font.

#include "decoration/artwork/Artwork.h"

#include "decoration/Fonts.h"
#include "decoration/f_BrelImageButton.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace corvina {

namespace {

struct TArtworkCase {
    const char* Path;
    int Width;
    int Height;
};

const TArtworkCase Pictures[] = {
    {artwork::MinimizeNormal, 30, 27},    {artwork::MinimizeHover, 30, 27},
    {artwork::CloseNormal, 30, 27},       {artwork::CloseHover, 30, 27},
    {artwork::MainBanner, 620, 241},      {artwork::DownloadNowNormal, 215, 57},
    {artwork::DownloadNowHover, 215, 57}, {artwork::DownloadNowPressed, 215, 57},
    {artwork::DownloadNormal, 196, 50},   {artwork::DownloadHover, 196, 50},
    {artwork::DownloadPressed, 196, 50},  {artwork::ChangeNormal, 70, 26},
    {artwork::ChangeHover, 70, 26},       {artwork::ChangePressed, 70, 26},
    {artwork::InstallNormal, 194, 48},    {artwork::InstallHover, 194, 48},
    {artwork::InstallPressed, 194, 48},   {artwork::GrayArrow, 14, 15},
    {artwork::ProgressTrack, 551, 19},    {artwork::ProgressFill, 551, 19},
    {artwork::InfoTitleBar, 737, 26},     {artwork::InfoSign, 60, 54},
    {artwork::UseIeNormal, 105, 17},      {artwork::UseIeHover, 105, 17},
    {artwork::ReloadNormal, 66, 27},      {artwork::ReloadHover, 66, 27},
    {artwork::ReloadPressed, 66, 27},     {artwork::MsgFrame, 340, 303},
    {artwork::MsgTitle, 338, 35},         {artwork::MsgCloseNormal, 26, 26},
    {artwork::MsgCloseHover, 26, 26},     {artwork::MsgIconInfo, 48, 48},
    {artwork::MsgIconError, 48, 48},      {artwork::MsgIconWarning, 48, 48},
    {artwork::MsgIconConfirm, 48, 48},    {artwork::MsgButtonBar, 338, 46},
};

class ArtworkApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "artwork_test";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
        artwork::InitResources();
        InstallFontSubstitutes();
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

// Pictures decoded ahead on the worker are the same pixels as those decoded when asked for.
TEST_F(ArtworkApp, PreloadedPicturesMatchTheirFiles) {
    artwork::Preload({"common", "main"});
    for (const TArtworkCase& c : Pictures) {
        const auto premultiplied = [](const QImage& image) {
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        EXPECT_EQ(premultiplied(artwork::Load(c.Path).toImage()),
                  premultiplied(QImage(QString::fromLatin1(c.Path))))
            << c.Path;
    }
}

TEST_F(ArtworkApp, TitleButtonTakesItsFacesFromTheResources) {
    QWidget panel;
    auto* button = new TPNGImageButtonEx(&panel);
    ASSERT_TRUE(button->LoadPng(TPngFace::Img, QString::fromLatin1(artwork::MinimizeNormal)));
    ASSERT_TRUE(button->LoadPng(TPngFace::Over, QString::fromLatin1(artwork::MinimizeHover)));
    EXPECT_EQ(button->size(), QSize(30, 27));
    EXPECT_FALSE(button->LoadPng(TPngFace::Down, QStringLiteral(":/artwork/none.png")));
    EXPECT_TRUE(button->PngDown().IsEmpty());
}

TEST_F(ArtworkApp, WindowFontNameResolvesToTheStandInFont) {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(15);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(StandInFontFamily));
    // Chinese text is drawn from the font itself, not from a fallback.
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x4E0B))); // 下
}

} // namespace

} // namespace corvina
