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
    {Artwork::MinimizeNormal, 30, 27},    {Artwork::MinimizeHover, 30, 27},
    {Artwork::CloseNormal, 30, 27},       {Artwork::CloseHover, 30, 27},
    {Artwork::MainBanner, 620, 241},      {Artwork::DownloadNowNormal, 215, 57},
    {Artwork::DownloadNowHover, 215, 57}, {Artwork::DownloadNowPressed, 215, 57},
    {Artwork::DownloadNormal, 196, 50},   {Artwork::DownloadHover, 196, 50},
    {Artwork::DownloadPressed, 196, 50},  {Artwork::ChangeNormal, 70, 26},
    {Artwork::ChangeHover, 70, 26},       {Artwork::ChangePressed, 70, 26},
    {Artwork::InstallNormal, 194, 48},    {Artwork::InstallHover, 194, 48},
    {Artwork::InstallPressed, 194, 48},   {Artwork::GrayArrow, 14, 15},
    {Artwork::ProgressTrack, 551, 19},    {Artwork::ProgressFill, 551, 19},
    {Artwork::InfoTitleBar, 737, 26},     {Artwork::InfoSign, 60, 54},
    {Artwork::UseIeNormal, 105, 17},      {Artwork::UseIeHover, 105, 17},
    {Artwork::ReloadNormal, 66, 27},      {Artwork::ReloadHover, 66, 27},
    {Artwork::ReloadPressed, 66, 27},     {Artwork::MsgFrame, 340, 303},
    {Artwork::MsgTitle, 338, 35},         {Artwork::MsgCloseNormal, 26, 26},
    {Artwork::MsgCloseHover, 26, 26},     {Artwork::MsgIconInfo, 48, 48},
    {Artwork::MsgIconError, 48, 48},      {Artwork::MsgIconWarning, 48, 48},
    {Artwork::MsgIconConfirm, 48, 48},    {Artwork::MsgButtonBar, 338, 46},
};

class ArtworkApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "artwork_test";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
        Artwork::InitResources();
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

TEST_F(ArtworkApp, TitleButtonTakesItsFacesFromTheResources) {
    QWidget panel;
    auto* button = new TPNGImageButtonEx(&panel);
    ASSERT_TRUE(button->LoadPng(TPngFace::Img, QString::fromLatin1(Artwork::MinimizeNormal)));
    ASSERT_TRUE(button->LoadPng(TPngFace::Over, QString::fromLatin1(Artwork::MinimizeHover)));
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
