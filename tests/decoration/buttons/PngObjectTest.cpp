/*
 * Checks TPNGObject from loading to drawing. Pictures enter as encoded files or blank canvases,
 * and the tests read back colour type, depth, palette data and pixels. A refused load has to leave
 * the previous picture and its listener untouched, whereas Assign notifies even when it clears.
 * The later tests cover adding alpha, scaled copying with its rounding and clipping, and painting.
 * No test depends on another, since each builds its own objects.
 */
#include "decoration/PngObject.h"

#include "tests/decoration/buttons/PngFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace corvina {

namespace {

struct TLoadCase {
    const char* Name;
    QImage::Format Format;
    TPngColorType Expected;
    bool AlphaChannel;
};

class PngLoad : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(PngLoad, KeepsColourTypeAndPixels) {
    const TLoadCase& c = GetParam();
    // The sides differ, so a swap of width and height would show.
    QImage image(3, 2, c.Format);
    if (c.Format == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
        // Index 1 rather than 0, so that a reader which ignores the index gives the wrong colour.
        image.fill(1);
    } else {
        // Equal channels come through the conversion to grey unchanged, so one expected value
        // serves the grey, RGB and RGBA cases.
        image.fill(QColor(200, 200, 200));
    }
    TPNGObject png;
    ASSERT_TRUE(png.LoadFromBytes(EncodePng(image)));
    EXPECT_EQ(png.Width(), 3);
    EXPECT_EQ(png.Height(), 2);
    EXPECT_EQ(png.ColorType(), c.Expected);
    EXPECT_EQ(png.HasAlphaChannel(), c.AlphaChannel);
    const QRgb expected =
        c.Format == QImage::Format_Indexed8 ? qRgb(200, 100, 50) : qRgb(200, 200, 200);
    // The last pixel of the last row, which is found only if both the row and the column offset
    // are right.
    EXPECT_EQ(png.Pixel(2, 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngLoad,
    ::testing::Values(TLoadCase{"Grey", QImage::Format_Grayscale8, TPngColorType::Grayscale, false},
                      TLoadCase{"Rgb", QImage::Format_RGB32, TPngColorType::RGB, false},
                      TLoadCase{"Rgba", QImage::Format_ARGB32, TPngColorType::RGBAlpha, true},
                      TLoadCase{"Palette", QImage::Format_Indexed8, TPngColorType::Palette, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PngObject, PaletteKeepsItsTransparencyTableAndBitDepth) {
    QImage image(4, 1, QImage::Format_Indexed8);
    image.setColorTable({qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 128), qRgb(0, 255, 0)});
    // The first three pixels use one palette entry each: transparent, half transparent and opaque.
    // The fourth repeats the last.
    image.setPixel(0, 0, 0);
    image.setPixel(1, 0, 1);
    image.setPixel(2, 0, 2);
    image.setPixel(3, 0, 2);
    TPNGObject png;
    ASSERT_TRUE(png.LoadFromBytes(EncodePng(image)));
    ASSERT_EQ(png.ColorType(), TPngColorType::Palette);
    EXPECT_FALSE(png.TransparencyTable().empty());
    // Only the alpha is compared here, as the colour of a fully transparent pixel isn't visible.
    EXPECT_EQ(qAlpha(png.Pixel(0, 0)), 0);
    EXPECT_EQ(png.Pixel(1, 0), qRgba(0, 0, 255, 128));
    EXPECT_EQ(png.PaletteIndex(2, 0), 2);

    // Our own writer keeps palette, table and depth through a round trip.
    TPNGObject again;
    ASSERT_TRUE(again.LoadFromBytes(png.SaveToBytes()));
    EXPECT_EQ(again.ColorType(), TPngColorType::Palette);
    // Compared with the first load and not with a fixed number, so the round trip is what is
    // tested, whatever depth Qt's writer chose.
    EXPECT_EQ(again.BitDepth(), png.BitDepth());
    EXPECT_EQ(again.TransparencyTable(), png.TransparencyTable());
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(again.Pixel(x, 0), png.Pixel(x, 0)) << x;
    }
}

TEST(PngObject, BrokenDataIsRefusedAndLeavesThePictureAlone) {
    TPNGObject png = SolidPng(5, 5, Qt::red);
    int notified = 0;
    // Attached after the 5 x 5 picture is loaded, so the counter sees only the refused loads.
    png.OnChange = [&] { ++notified; };
    // A size other than that of the loaded picture, so a load that took over the header before
    // failing would show in Width().
    const QByteArray good = EncodePng(QImage(8, 8, QImage::Format_ARGB32));
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a png at all"),
                                  good.left(good.size() / 2), good.left(40)}) {
        EXPECT_FALSE(png.LoadFromBytes(bad));
    }
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(png.Width(), 5);
    EXPECT_EQ(png.Pixel(0, 0), qRgb(255, 0, 0));
}

TEST(PngObject, SixteenBitFilesAreReducedToEightBits) {
    QImage image(2, 1, QImage::Format_RGBA64);
    image.fill(QColor(255, 0, 0, 255));
    // Alpha 51 is 0x3333 in 16 bits, and its high byte is 0x33, which is 51 again. The value
    // therefore survives the reduction exactly.
    image.setPixelColor(1, 0, QColor(0, 0, 255, 51));
    TPNGObject png;
    ASSERT_TRUE(png.LoadFromBytes(EncodePng(image)));
    EXPECT_EQ(png.ColorType(), TPngColorType::RGBAlpha);
    EXPECT_EQ(png.BitDepth(), 8);
    EXPECT_EQ(png.Pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(png.Pixel(1, 0), qRgba(0, 0, 255, 51));
}

TEST(PngObject, RefusesPicturesBeyondTheSizeLimit) {
    const QByteArray good = EncodePng(QImage(8, 8, QImage::Format_ARGB32));
    TPNGObject png;
    // The control case: a header rewritten with its own width still loads, so the refusal below
    // comes from the size and not from a badly patched file.
    ASSERT_TRUE(png.LoadFromBytes(WithWidth(good, 8)));
    EXPECT_FALSE(png.LoadFromBytes(WithWidth(good, TPNGObject::MaxSide + 1)));
    // The width of the earlier load, kept through the refusal.
    EXPECT_EQ(png.Width(), 8);
}

// Every single damaged byte either loads or is refused; none may crash or leak (sanitizer build).
TEST(PngObject, SurvivesDamageAtEveryByte) {
    QImage image(6, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 90));
    const QByteArray good = EncodePng(image);
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ 0x5a);
        // A new object for each byte, so nothing from an earlier round can hide a failure.
        TPNGObject png;
        if (png.LoadFromBytes(bad)) {
            // Accepted files are converted to an image as well, so that their pixel data is really
            // read under the sanitizer.
            EXPECT_LE(png.Width(), TPNGObject::MaxSide);
            (void)png.ToImage();
        }
    }
}

TEST(PngObject, AssignCopiesOrClearsAndNotifiesEachTime) {
    TPNGObject target;
    int notified = 0;
    target.OnChange = [&] { ++notified; };
    const TPNGObject source = SolidPng(4, 3, Qt::green);
    target.Assign(&source);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(target.Width(), 4);
    // The far corner of the 4 x 3 picture, to show that the copy reaches the last row and column.
    EXPECT_EQ(target.Pixel(3, 2), qRgb(0, 255, 0));
    // Null means clear, and it counts as a change like any other assignment.
    target.Assign(nullptr);
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(target.Width(), 0);
    EXPECT_EQ(target.Height(), 0);
}

TEST(PngObject, BlankIsTransparentBlackRgba) {
    // Starts as opaque white without alpha, so leftover pixels or a kept colour type would both be
    // noticed after CreateBlank.
    TPNGObject png = SolidPng(2, 2, Qt::white, true);
    png.CreateBlank(3, 2);
    EXPECT_EQ(png.ColorType(), TPngColorType::RGBAlpha);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(png.Pixel(x, y), qRgba(0, 0, 0, 0));
        }
    }
}

struct TAlphaCase {
    const char* Name;
    TPNGObject Picture;
    TPngColorType After;
};

TEST(PngObject, AddAlphaPerColourType) {
    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    const TAlphaCase cases[] = {
        {"grey", PngFromImage(grey), TPngColorType::GrayscaleAlpha},
        {"rgb", SolidPng(2, 2, Qt::blue, true), TPngColorType::RGBAlpha},
        {"rgba", SolidPng(2, 2, QColor(0, 0, 255, 40)), TPngColorType::RGBAlpha},
    };
    for (const TAlphaCase& c : cases) {
        // The cases are const, so AddAlpha works on a copy.
        TPNGObject png = c.Picture;
        const QRgb before = png.Pixel(1, 1);
        ASSERT_TRUE(png.AddAlpha()) << c.Name;
        EXPECT_EQ(png.ColorType(), c.After) << c.Name;
        // Colour types with a channel of their own have alpha rows. A palette has none, as the
        // next test shows.
        ASSERT_NE(png.AlphaScanline(1), nullptr) << c.Name;
        EXPECT_EQ(png.Pixel(1, 1), before) << c.Name; // 255 added, or the old alpha kept
    }
}

TEST(PngObject, AddAlphaGivesAPaletteAFullTransparencyTable) {
    TPNGObject png = PalettePng(2, 2, Qt::red);
    ASSERT_EQ(png.BitDepth(), 8);
    // Together with the depth check this fixes the starting point: no table yet, so the one found
    // below was made by AddAlpha.
    ASSERT_TRUE(png.TransparencyTable().empty());
    ASSERT_TRUE(png.AddAlpha());
    EXPECT_EQ(png.ColorType(), TPngColorType::Palette);
    // An 8-bit index can take 256 values, and each gets an opaque entry, although PalettePng sets
    // only two colours.
    EXPECT_EQ(png.TransparencyTable(), std::vector<std::uint8_t>(256, 255));
    EXPECT_EQ(png.AlphaScanline(0), nullptr);
}

TEST(PngObject, AddAlphaOnAnEmptyPictureFails) {
    TPNGObject png;
    EXPECT_FALSE(png.AddAlpha());
    EXPECT_TRUE(png.IsEmpty());
}

// Source row of four colours, destination twice as wide: source column = round(x / 2) with halves
// to even, so 1 -> 0, 3 -> 2, 5 -> 2; 7 -> 4 would leave the source rectangle and takes its last
// column instead.
TEST(PngObject, CopyRectScaledRoundsHalvesToEvenInsideTheSourceRectangle) {
    QImage row(4, 1, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0), qRgb(40, 0, 0)};
    for (int x = 0; x < 4; ++x) {
        row.setPixel(x, 0, colours[x]);
    }
    const TPNGObject source = PngFromImage(row);
    TPNGObject target;
    target.CreateBlank(8, 1);
    // Rectangles are left, top, right and bottom, with right and bottom exclusive.
    TPNGObject::CopyRectScaled(source, &target, {0, 0, 8, 1}, {0, 0, 4, 1});
    // Rounding halves up would give 1 at x = 1 and 3 at x = 5, so these two columns tell the
    // rounding modes apart.
    const int expected[8] = {0, 0, 1, 2, 2, 2, 3, 3};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(target.Pixel(x, 0), colours[expected[x]])
            << "x " << x; // opaque source: alpha 255
    }

    // Parts of a source rectangle beyond the picture are skipped.
    TPNGObject wide;
    wide.CreateBlank(4, 1);
    // The scale is 1 here: x = 1 reads column 2 + 1 = 3, the last one, while x = 2 would read
    // column 4 and so keeps its blank pixel.
    TPNGObject::CopyRectScaled(source, &wide, {0, 0, 4, 1}, {2, 0, 6, 1});
    EXPECT_EQ(wide.Pixel(1, 0), colours[3]);
    EXPECT_EQ(wide.Pixel(2, 0), qRgba(0, 0, 0, 0));
}

TEST(PngObject, CopyRectScaledIgnoresEmptyRectanglesAndOtherTargets) {
    const TPNGObject source = SolidPng(4, 4, Qt::red);
    TPNGObject target;
    target.CreateBlank(4, 4);
    // In turn: a target rectangle without width, a source rectangle without height, an empty
    // source picture and a null target. Each has to return without writing.
    TPNGObject::CopyRectScaled(source, &target, {2, 0, 2, 4}, {0, 0, 4, 4});
    TPNGObject::CopyRectScaled(source, &target, {0, 0, 4, 4}, {0, 3, 4, 3});
    TPNGObject::CopyRectScaled(TPNGObject(), &target, {0, 0, 4, 4}, {0, 0, 4, 4});
    TPNGObject::CopyRectScaled(source, nullptr, {0, 0, 4, 4}, {0, 0, 4, 4});
    EXPECT_EQ(target.Pixel(1, 1), qRgba(0, 0, 0, 0));

    TPNGObject palette = PalettePng(4, 4, Qt::blue);
    // A palette picture isn't accepted as a target, so its blue has to stay.
    TPNGObject::CopyRectScaled(source, &palette, {0, 0, 4, 4}, {0, 0, 4, 4});
    EXPECT_EQ(palette.Pixel(1, 1), qRgb(0, 0, 255));
}

TEST(PngObject, DrawCompositesSourceOverAndScales) {
    const TPNGObject half = SolidPng(2, 2, QColor(255, 0, 0, 128));
    QImage canvas(8, 4, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0, 0, 255));
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        half.Draw(painter, QRect(0, 0, 4, 4));
    }
    // A 2 x 2 picture reaches (3, 3) only if it is scaled up to the 4 x 4 rectangle.
    const QColor blended = canvas.pixelColor(3, 3);
    // Source-over with alpha 128: red is 255 * 128 / 255 = 128, and blue keeps 255 * 127 / 255 =
    // 127. The tolerance of 2 allows for rounding in the premultiplied format.
    EXPECT_NEAR(blended.red(), 128, 2);
    EXPECT_NEAR(blended.blue(), 127, 2);
    // The first column to the right of the rectangle keeps the background.
    EXPECT_EQ(canvas.pixelColor(4, 0), QColor(0, 0, 255));
}

TEST(PngObject, OpaqueImageDropsAlpha) {
    // With alpha 0 a premultiplied copy would have lost the colour, so this also shows that the
    // stored channels are used as they are.
    const QImage opaque = SolidPng(2, 1, QColor(10, 20, 30, 0)).ToOpaqueImage();
    ASSERT_EQ(opaque.format(), QImage::Format_RGB32);
    EXPECT_EQ(opaque.pixel(1, 0), qRgb(10, 20, 30));
}

} // namespace

} // namespace corvina
