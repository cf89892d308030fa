// What a button paints over its parent.

#include "decoration/f_BrelImageButtonPaint.h"
#include "tests/decoration/buttons/ButtonFixture.h"
#include "tests/decoration/buttons/PngFixtures.h"

#include <QMenu>
#include <string>

namespace corvina {

namespace {

// Covered is in button coordinates and is checked twice, against CentredTarget and against the
// painted pixels.
struct TGeometryCase {
    const char* Name;
    QSize Face;
    QRect Covered; // pixels of the 30 x 27 button that show the face
};

class FaceGeometry : public ButtonWindow, public ::testing::WithParamInterface<TGeometryCase> {};

TEST_P(FaceGeometry, CentresFittingFacesAndSqueezesLargerOnes) {
    const TGeometryCase& c = GetParam();
    auto* button = new TPNGImageButton(Window.get());
    // Has to precede SetPngImg, which would otherwise resize the button to the face and leave
    // nothing to centre or squeeze.
    button->SetAutoSize(false);
    button->setGeometry(10, 10, 30, 27);
    const TPNGObject face = SolidPng(c.Face.width(), c.Face.height(), Qt::red);
    button->SetPngImg(&face);
    button->show();
    EXPECT_EQ(decoration::CentredTarget(QSize(30, 27), c.Face), c.Covered);
    const QImage shot = Snapshot();
    // The loops run one pixel past the button on each side, from -1 to 27 and from -1 to 30, so a
    // face painted beyond its bounds is caught as well.
    for (int y = -1; y <= 27; ++y) {
        for (int x = -1; x <= 30; ++x) {
            const QRgb want = c.Covered.contains(x, y) ? qRgb(255, 0, 0) : Background.rgb();
            ASSERT_EQ(shot.pixel(10 + x, 10 + y), want) << "at " << x << ", " << y;
        }
    }
}

// Half of the leftover goes left and on top, rounded up: (30 - 21) / 2 = 4.5 gives 5, and (27 -
// 24) / 2 = 1.5 gives 2. The two-point QRect includes both corners, so 5 to 25 is 21 columns. A
// larger face is squeezed on each axis by itself, without keeping its proportions: 40 x 21 becomes
// 30 x 21 at y = 3.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FaceGeometry,
    ::testing::Values(TGeometryCase{"SameSize", {30, 27}, QRect(0, 0, 30, 27)},
                      TGeometryCase{"Smaller", {21, 21}, QRect(QPoint(5, 3), QPoint(25, 23))},
                      TGeometryCase{"OddLeftoverGoesLeftAndTop", {28, 24}, QRect(1, 2, 28, 24)},
                      TGeometryCase{"Squeezed", {40, 40}, QRect(0, 0, 30, 27)},
                      TGeometryCase{"SqueezedOneAxis", {40, 21}, QRect(0, 3, 30, 21)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ButtonWindow, EmptyFaceShowsADashedOutlineOnly) {
    auto* button = new TPNGImageButton(Window.get());
    button->setGeometry(10, 10, 30, 27);
    // An icon is set to show that it is left out while the face is empty. Centred, this 4 x 4
    // picture would cover button pixel 15, 13, the one checked last as background.
    button->SetIcon(SolidPng(4, 4, Qt::green).ToImage());
    button->show();
    const QImage shot = Snapshot();
    // Counts the black pixels of the top row. More than 5 shows that there is an outline, fewer
    // than 30 that it has gaps.
    int black = 0;
    for (int x = 0; x < 30; ++x) {
        black += shot.pixel(10 + x, 10) == qRgb(0, 0, 0);
    }
    EXPECT_GT(black, 5);
    EXPECT_LT(black, 30); // dashed, not solid
    EXPECT_EQ(shot.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(39, 36), qRgb(0, 0, 0));    // the outline reaches the bottom right pixel
    EXPECT_EQ(shot.pixel(25, 23), Background.rgb()); // no fill and no icon
}

TEST_F(ButtonWindow, CaptionIsDrawnOverTheOutlineOfAnEmptyFace) {
    auto* button = new TPNGImageButtonEx(Window.get());
    button->setGeometry(10, 10, 60, 30);
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    button->SetFontColor(Qt::white);
    button->SetCaption(QStringLiteral("HH"));
    button->show();
    // Cuts 2 pixels off each side of the 60 x 30 button, which keeps the outline out of the
    // picture. What is left is blue background and the white text.
    const QImage shot = Snapshot().copy(12, 12, 56, 26);
    EXPECT_TRUE(shot.allGray() == false);
    int white = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            white += shot.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_GT(white, 10);
}

// Face: 4 x 10, two red rows on top, six green rows, two blue rows at the bottom.
TPNGObject BandedFace() {
    QImage image(4, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    for (int x = 0; x < 4; ++x) {
        for (int y : {0, 1}) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
        for (int y : {8, 9}) {
            image.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    return PngFromImage(image);
}

// The bottom mirrors the top, so RedRows also gives the number of blue rows expected there.
struct TBandCase {
    const char* Name;
    int FixedHeight;
    int RedRows; // red rows at the top of a 20-pixel-high stretched button
};

class BandStretch : public ButtonWindow, public ::testing::WithParamInterface<TBandCase> {};

TEST_P(BandStretch, KeepsTheEdgeBandsOnlyWhenTheyFit) {
    const TBandCase& c = GetParam();
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject face = BandedFace();
    button->SetPngImg(&face);
    button->SetAutoSize(false);
    button->setGeometry(10, 10, 8, 20);
    button->SetStretch(true);
    // Sets the height of the edge bands. It differs by one capital letter from
    // QWidget::setFixedHeight, which would change the height of the button itself.
    button->SetFixedHeight(c.FixedHeight);
    button->show();
    const QImage shot = Snapshot();
    for (int y = 0; y < 20; ++y) {
        // With RedRows = 2, rows 0 and 1 are red, 18 and 19 blue and the 16 between them green.
        // One column is enough, since the face has the same colour across a row.
        const QRgb want = y < c.RedRows         ? qRgb(255, 0, 0)
                          : y >= 20 - c.RedRows ? qRgb(0, 0, 255)
                                                : qRgb(0, 255, 0);
        EXPECT_EQ(shot.pixel(13, 10 + y), want) << "row " << y;
    }
}

// Bands of 2 rows stay 2 high while the 6 green rows stretch to 16. In the other two cases the
// whole 10-row face is stretched to 20, so its 2 red rows become 4.
INSTANTIATE_TEST_SUITE_P(Heights, BandStretch,
                         ::testing::Values(TBandCase{"BandsKept", 2, 2},
                                           TBandCase{"BandsTooHighStretchTheWholeFace", 10,
                                                     4}, // 2 x 10 is not < 20
                                           TBandCase{"NegativeStoredAsZero", -3, 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Calls the stretch directly, with edge bands of one row and one column. The middle 4 x 4 pixels
// must grow to 18 x 14.
TEST(BandStretchPicture, StretchesTheMiddleBandAlongBothAxes) {
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(Qt::green);
    for (int i = 0; i < 6; ++i) {
        image.setPixel(0, i, qRgb(255, 0, 0)); // left column red
        // Comes after the red write, so the shared corner at 0, 0 ends up blue. No check reads
        // that pixel.
        image.setPixel(i, 0, qRgb(0, 0, 255)); // top row blue
    }
    const TPNGObject face = PngFromImage(image);
    const TPNGObject out = decoration::BandStretch(face, QSize(20, 16), 1, 1);
    ASSERT_EQ(out.Width(), 20);
    ASSERT_EQ(out.Height(), 16);
    EXPECT_EQ(out.Pixel(0, 8), qRgb(255, 0, 0));
    EXPECT_EQ(out.Pixel(1, 8), qRgb(0, 255, 0)); // the left band stays one column wide
    EXPECT_EQ(out.Pixel(10, 0), qRgb(0, 0, 255));
    EXPECT_EQ(out.Pixel(10, 1), qRgb(0, 255, 0));
    // The last column and row of the face are green, so the right and bottom bands must be too.
    EXPECT_EQ(out.Pixel(19, 15), qRgb(0, 255, 0));
}

TEST(BandStretchPicture, EmptyMiddleBandStaysTransparent) {
    const TPNGObject face = SolidPng(4, 4, Qt::red); // not taller than 2 x 2
    // The bands are 2 rows high and 0 columns wide. They use up all 4 rows of the face, so nothing
    // is left to stretch: rows 0 and 1 and rows 8 and 9 of the result are red and the six between
    // stay transparent.
    const TPNGObject out = decoration::BandStretch(face, QSize(4, 10), 2, 0);
    ASSERT_EQ(out.Height(), 10);
    EXPECT_EQ(out.Pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(out.Pixel(0, 5)), 0);
    EXPECT_EQ(out.Pixel(0, 8), qRgb(255, 0, 0));
}

TEST_F(ButtonWindow, TileRepeatsTheFaceFromTheTopLeftCorner) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.setPixel(1, 1, qRgba(0, 255, 0, 0)); // transparent pixels are flattened to their colour
    const TPNGObject face = PngFromImage(image);
    auto* button = new TPNGImageButton(Window.get());
    button->SetPngImg(&face);
    button->SetAutoSize(false);
    // The odd position matters: tiles counted from the window's origin would put the green pixel
    // at button pixel 0, 0. The width of 7 holds three and a half tiles, so the last one is cut
    // off.
    button->setGeometry(11, 11, 7, 7);
    button->SetStretch(true);
    button->SetTile(true);
    button->show();
    EXPECT_EQ(PixelOf(button, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(button, 1, 1), qRgb(0, 255, 0));
    // 5 is odd on both axes and so falls on tile pixel 1, 1, which is green; 6 falls on tile pixel
    // 0, 0, which is red and belongs to the cut-off tile.
    EXPECT_EQ(PixelOf(button, 5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(PixelOf(button, 6, 6), qRgb(255, 0, 0));
}

struct TArrowCase {
    const char* Name;
    bool Menu;
    bool Enabled;
    bool Drawn;
};

class PopupArrow : public ButtonWindow, public ::testing::WithParamInterface<TArrowCase> {};

// The 7 x 4 arrow is expected at columns 18 to 24, which leaves 30 - 25 = 5 pixels to its right,
// and at rows 11 to 14, from (27 - 4) / 2 = 11.5 rounded down.
TEST_P(PopupArrow, IsDrawnNearTheRightEdgeOnlyWithAMenuWhileEnabled) {
    const TArrowCase& c = GetParam();
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject face = SolidPng(30, 27, Qt::red);
    button->SetPngImg(&face);
    button->move(10, 10);
    QImage arrow(7, 4, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::white);
    button->SetPopupArrow(arrow);
    // Declared outside the condition so that it is still alive when the button is painted.
    QMenu menu;
    if (c.Menu) {
        button->SetPopupMenu(&menu);
    }
    button->setEnabled(c.Enabled);
    button->show();
    const QImage shot = Snapshot();
    const QRgb white = qRgb(255, 255, 255);
    // The first and last pixels of the arrow. Comparing the test for white with Drawn lets the
    // same lines serve the cases with and without an arrow.
    EXPECT_EQ(shot.pixel(10 + 18, 10 + 11) == white, c.Drawn);
    EXPECT_EQ(shot.pixel(10 + 24, 10 + 14) == white, c.Drawn);
    // The neighbours to the left, to the right and below must not be white in any case, which
    // fixes the size and place of the arrow.
    EXPECT_NE(shot.pixel(10 + 17, 10 + 11), white);
    EXPECT_NE(shot.pixel(10 + 25, 10 + 11), white);
    EXPECT_NE(shot.pixel(10 + 18, 10 + 15), white);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupArrow,
                         ::testing::Values(TArrowCase{"WithMenu", true, true, true},
                                           TArrowCase{"WithoutMenu", false, true, false},
                                           TArrowCase{"Disabled", true, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ButtonWindow, IconIsCentredAndShiftedByItsOffsets) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject face = SolidPng(30, 27, Qt::red);
    button->SetPngImg(&face);
    button->move(10, 10);
    QImage icon(4, 3, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::white);
    button->SetIcon(icon);
    button->SetIconOffsetX(2);
    button->SetIconOffsetY(-1);
    button->show();
    // (30 - 4) / 2 + 2 = 15, (27 - 3) / 2 - 1 = 11
    EXPECT_EQ(PixelOf(button, 15, 11), qRgb(255, 255, 255));
    // The last icon pixel: 15 + 4 - 1 = 18 and 11 + 3 - 1 = 13. The two checks after it take
    // points just outside the icon, which must show the face.
    EXPECT_EQ(PixelOf(button, 18, 13), qRgb(255, 255, 255));
    EXPECT_EQ(PixelOf(button, 14, 11), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(button, 19, 14), qRgb(255, 0, 0));
}

struct TCaptionCase {
    const char* Name;
    int Width;
    int TextWidth;
    TCaptionAlignment Alignment;
    int X;
};

// Tests pure arithmetic, so it does without the window fixture.
class CaptionPlace : public ::testing::TestWithParam<TCaptionCase> {};

TEST_P(CaptionPlace, ByAlignment) {
    const TCaptionCase& c = GetParam();
    const QPoint at =
        decoration::CaptionOrigin(QSize(c.Width, 30), QSize(c.TextWidth, 17), c.Alignment);
    EXPECT_EQ(at.x(), c.X);
    // The same for every alignment: (30 - 17) / 2 = 6.5, cut to 6.
    EXPECT_EQ(at.y(), 6);
}

// Left and right keep a margin of 2: 100 - 40 - 2 = 58. A caption wider than the button gets a
// negative origin and hangs over: centred, (10 - 15) / 2 = -2.5 is cut to -2, while right-aligned
// it is 10 - 15 - 2 = -7. Faces round their half pixel up instead, so the two rules must not be
// merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionPlace,
    ::testing::Values(TCaptionCase{"Left", 100, 40, TCaptionAlignment::Left, 2},
                      TCaptionCase{"Right", 100, 40, TCaptionAlignment::Right, 58},
                      TCaptionCase{"Centre", 100, 40, TCaptionAlignment::Centre, 30},
                      TCaptionCase{"WiderThanButtonRoundsTowardZero", 10, 15,
                                   TCaptionAlignment::Centre, -2},
                      TCaptionCase{"WiderThanButtonRight", 10, 15, TCaptionAlignment::Right, -7}),
    [](const auto& info) { return std::string(info.param.Name); });

// Counts the pixels of the caption area that carry exactly colour.
int CountColour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, so smoothed glyph edges do not count. Callers therefore ask for
            // a small minimum of pixels and not for an exact number.
            count += image.pixel(x, y) == colour;
        }
    }
    return count;
}

TEST_F(ButtonWindow, DisabledCaptionIsGreyAndTheFontColourReturns) {
    auto* button = new TPNGImageButtonEx(Window.get());
    const TPNGObject face = SolidPng(100, 30, Qt::white);
    button->SetPngImg(&face);
    button->move(10, 10);
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    button->SetFontColor(Qt::red);
    button->SetCaption(QStringLiteral("HHHH"));
    button->show();
    const QRgb red = qRgb(255, 0, 0);
    // Read from the palette, because the disabled text colour depends on the style and platform in
    // use.
    const QRgb grey = button->palette().color(QPalette::Disabled, QPalette::WindowText).rgb();
    // If the two colours were equal, the counts below could not tell an enabled caption from a
    // disabled one.
    ASSERT_NE(grey, red);
    // Takes a new grab at each call, so it shows the state at that moment, cut to the button's own
    // area.
    auto caption = [&] { return Snapshot().copy(10, 10, 100, 30); };
    EXPECT_GT(CountColour(caption(), red), 10);
    button->setEnabled(false);
    const QImage disabled = caption();
    EXPECT_EQ(CountColour(disabled, red), 0);
    EXPECT_GT(CountColour(disabled, grey), 10);
    button->setEnabled(true);
    EXPECT_GT(CountColour(caption(), red), 10);
}

TEST_F(ButtonWindow, CaptionOffsetsMoveTheText) {
    auto* button = new TPNGImageButtonEx(Window.get());
    const TPNGObject face = SolidPng(100, 30, Qt::white);
    button->SetPngImg(&face);
    button->move(10, 10);
    button->SetFontColor(Qt::black);
    button->SetCaption(QStringLiteral("HHHH"));
    button->show();
    const QImage before = Snapshot().copy(10, 10, 100, 30);
    button->SetCaptionOffsetX(7);
    button->SetCaptionOffsetY(3);
    const QImage after = Snapshot().copy(10, 10, 100, 30);
    // A text pixel at x, y must turn up at x + 7, y + 3. The compared part is 90 x 25 so that the
    // shifted copy still fits: 97 of 100 columns and 28 of 30 rows. Around the text the face is
    // plain white, so the shift does not show there.
    EXPECT_EQ(before.copy(0, 0, 90, 25), after.copy(7, 3, 90, 25));
    // Rules out a pass by default: without visible text, or with offsets that did nothing on a
    // blank face, the shifted parts would match as well.
    EXPECT_NE(before, after);
}

// The value is stored and can be read back, but painting does not use it: the whole window must
// look the same before and after.
TEST_F(ButtonWindow, FontSpaceChangesNoPixel) {
    auto* button = new TPNGImageButtonEx(Window.get());
    const TPNGObject face = SolidPng(60, 30, Qt::white);
    button->SetPngImg(&face);
    button->SetCaption(QStringLiteral("HH"));
    button->show();
    const QImage before = Snapshot();
    button->SetFontSpace(5);
    EXPECT_EQ(button->FontSpace(), 5);
    EXPECT_EQ(Snapshot(), before);
}

} // namespace

} // namespace corvina
