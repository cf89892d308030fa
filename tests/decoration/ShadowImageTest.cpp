/*
 * Checks pixel by pixel the shadow image that surrounds a form with a 16-pixel margin on each
 * side, and the blur and alpha arithmetic on their own. The order is the same throughout: set
 * colour or passes, call EnsureTemplate, then BuildRect, then read the image back. Expected alphas
 * are fixed numbers for black with 2 passes, so a change in blur or rounding shows up as a failed
 * row or column. The ShadowBlur tests work on small bitmaps whose results can be worked out by
 * hand.
 */
#include "decoration/ShadowImage.h"

#include "decoration/ShadowBlur.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace corvina {

namespace {

// The image after the first build, with the default black, 2 passes.
TShadowImage BuiltFor(int w, int h) {
    TShadowImage shadow;
    shadow.EnsureTemplate();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return the image.
    EXPECT_TRUE(shadow.BuildRect(w, h));
    return shadow;
}

// Every pixel under a w x h form at the image's inner rectangle is fully transparent.
void ExpectClearUnderForm(const TShadowImage& s, int w, int h) {
    // The form's top left corner lies at (16, 16) in the image. A failing ASSERT leaves only this
    // helper, so the calling test goes on.
    for (int y = 16; y < 16 + h; ++y) {
        for (int x = 16; x < 16 + w; ++x) {
            const std::uint8_t* p = s.Image().Pixel(x, y);
            ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
        }
    }
}

int Alpha(const TShadowImage& s, int x, int y) {
    return s.Image().Pixel(x, y)[3];
}

// Above and Left run from the image's outer edge towards the form, Below and Right from the form
// outwards. Index 15 of Above is thus the row touching the form, as index 0 of Below is. Left and
// Right mirror each other; Above and Below do not.
constexpr std::array<int, 16> Above = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63, 95, 143};
constexpr std::array<int, 16> Below = {86, 58, 44, 29, 22, 14, 11, 7, 5, 3, 2, 1, 1, 0, 0, 0};
constexpr std::array<int, 16> Left = {0, 0, 0, 0, 0, 0, 0, 1, 1, 4, 7, 17, 28, 60, 77, 116};
constexpr std::array<int, 16> Right = {116, 77, 60, 28, 17, 7, 4, 1, 1, 0, 0, 0, 0, 0, 0, 0};

struct FormSize {
    int w, h;
};

class ShadowProfile : public testing::TestWithParam<FormSize> {};

TEST_P(ShadowProfile, BandsHaveTheFixedAlphaProfile) {
    const auto [w, h] = GetParam();
    const TShadowImage s = BuiltFor(w, h);
    const int fullW = w + 32, fullH = h + 32;
    ASSERT_EQ(s.Image().Width, fullW);
    ASSERT_EQ(s.Image().Height, fullH);

    // Keeps to the columns where the profile no longer depends on x. A form 32 wide gives an image
    // 64 wide and just one such column, 31.
    for (int x = 31; x <= fullW - 33; ++x) {
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(Alpha(s, x, i), Above[i]) << "above, x=" << x << " row " << i;
            ASSERT_EQ(Alpha(s, x, fullH - 16 + i), Below[i]) << "below, x=" << x << " row " << i;
        }
    }
    for (int y = 31; y <= fullH - 33; ++y) {
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(Alpha(s, i, y), Left[i]) << "left, y=" << y << " column " << i;
            ASSERT_EQ(Alpha(s, fullW - 16 + i, y), Right[i]) << "right, y=" << y << " column " << i;
        }
    }
    // An image 63 high (the 70 x 31 form) gives the loop above no rows, since it would run from 31
    // to 30; row 30 is then the one check of its left band.
    if (fullH >= 63) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(Alpha(s, i, 30), Left[i]) << "left band starts one row higher";
        }
    }

    // Rows 13 to 16 by columns 13 to 15, where the top and left bands meet. The last row is
    // already beside the form but still fainter than Left: 35, 48, 76 against 60, 77, 116.
    const int corner[4][3] = {{15, 15, 31}, {19, 27, 43}, {31, 39, 67}, {35, 48, 76}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(Alpha(s, 13 + col, 13 + row), corner[row][col]) << row << "," << col;
        }
    }
}

// The band's corner blocks and innermost pixels reach under the form; none of them stays there.
TEST_P(ShadowProfile, BlackOutsideAndNothingUnderTheForm) {
    const auto [w, h] = GetParam();
    const TShadowImage s = BuiltFor(w, h);
    for (int y = 0; y < h + 32; ++y) {
        for (int x = 0; x < w + 32; ++x) {
            const std::uint8_t* p = s.Image().Pixel(x, y);
            // Premultiplied black is 0 in the three colour bytes whatever the alpha.
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    }
    ExpectClearUnderForm(s, w, h);
}

// Besides ordinary sizes, these sit at the limits of the straight bands: 32 leaves one column or
// row to compare, 33 leaves two and 31 none.
INSTANTIATE_TEST_SUITE_P(FormSizes, ShadowProfile,
                         testing::Values(FormSize{620, 416}, FormSize{32, 32}, FormSize{32, 300},
                                         FormSize{301, 33}, FormSize{70, 31}, FormSize{33, 640}));

TEST(ShadowImage, NarrowFormGetsOnlyTheCornerBlocksAboveAndBelow) {
    const int w = 20, h = 100; // image 52 wide: the two top corner blocks overlap
    const TShadowImage s = BuiltFor(w, h);
    const TBitmap32& t = *s.Template();
    const int fullW = w + 32, fullH = h + 32;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < fullW; ++x) {
            // The right-hand block was copied last and wins where the two overlap.
            const int tx = x >= fullW - 32 ? x - (fullW - 32) + 135 - 32 : x;
            // In the 52-wide image the right block starts at x = 20, which maps to template column
            // 103; x = 51 maps to 134, the last one. Columns below 20 map to themselves.
            ASSERT_EQ(Alpha(s, x, y), t.Pixel(tx, y)[3]) << x << "," << y;
            // Counts upwards from both bottom edges: y = 0 compares image row 131 with template
            // row 134.
            ASSERT_EQ(Alpha(s, x, fullH - 1 - y), t.Pixel(tx, 134 - y)[3]) << x << "," << y;
        }
    }
    // The side bands are still cut at full height.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Alpha(s, i, 60), Left[i]);
    }
}

TEST(ShadowImage, SecondBuildAtTheSameSizeDoesNothingUntilMarkedDirty) {
    TShadowImage s = BuiltFor(100, 80);
    // A copy, since the second build may write into the same buffer.
    const std::vector<std::uint8_t> before = s.Image().Bits;
    EXPECT_FALSE(s.BuildRect(100, 80));
    EXPECT_EQ(s.BuildCount(), 1);
    EXPECT_EQ(s.Image().Bits, before);

    s.MarkDirty();
    EXPECT_TRUE(s.BuildRect(100, 80));
    EXPECT_EQ(s.BuildCount(), 2);
    // A forced rebuild must give identical bytes, so nothing of the earlier band may add to the
    // new one.
    EXPECT_EQ(s.Image().Bits, before);
}

// Growing and shrinking reuse the buffer or replace it; either way the old band must not stay
// behind under the form.
TEST(ShadowImage, ResizeRebuildsAndLeavesNothingUnderTheForm) {
    TShadowImage s = BuiltFor(100, 80);
    // Each size differs from the one before it, so every BuildRect has work to do: four builds
    // here and one in BuiltFor make the 5 expected below.
    const FormSize steps[] = {{140, 90}, {100, 80}, {60, 40}, {140, 90}};
    for (const FormSize& step : steps) {
        SCOPED_TRACE(step.w);
        EXPECT_TRUE(s.BuildRect(step.w, step.h));
        EXPECT_EQ(s.Image().Width, step.w + 32);
        EXPECT_EQ(s.BuiltWidth(), step.w);
        EXPECT_EQ(s.BuiltHeight(), step.h);
        ExpectClearUnderForm(s, step.w, step.h);
        EXPECT_EQ(Alpha(s, 16 + step.w / 2, 15), 143); // the band's last row above the form
    }
    EXPECT_EQ(s.BuildCount(), 5);
}

TEST(ShadowImage, NothingIsBuiltBeforeTheTemplate) {
    TShadowImage s;
    EXPECT_FALSE(s.BuildRect(100, 100));
    EXPECT_TRUE(s.Image().Empty());
}

TEST(ShadowImage, ColourIsPremultipliedIntoTheBand) {
    TShadowImage s;
    s.SetShadowColor({255, 0, 128});
    s.EnsureTemplate();
    ASSERT_TRUE(s.BuildRect(200, 100));
    const std::uint8_t* p = s.Image().Pixel(100, 15); // alpha 143
    EXPECT_EQ(p[3], 143);
    EXPECT_EQ(p[2], 143);             // red 255
    EXPECT_EQ(p[1], 0);               // green 0
    // 128 * 143 / 255 is 71.8, cut to 71, the same value the multiplication table test expects.
    EXPECT_EQ(p[0], 128 * 143 / 255); // blue 128
}

TEST(ShadowImage, MoreBlurPassesWidenTheBand) {
    TShadowImage two, four;
    four.SetBlurPasses(4);
    two.EnsureTemplate();
    four.EnsureTemplate();
    ASSERT_TRUE(two.BuildRect(200, 100));
    ASSERT_TRUE(four.BuildRect(200, 100));
    // Row 9 is still empty with 2 passes, as Above[9] says, so any alpha there comes from the
    // extra passes.
    EXPECT_EQ(Alpha(two, 100, 9), 0);
    EXPECT_GT(Alpha(four, 100, 9), 0);
}

TEST(ShadowBlur, AlphaMulTableRoundsDown) {
    const TAlphaMulTable& t = AlphaMulTable();
    EXPECT_EQ(t[255][255], 255);
    EXPECT_EQ(t[255][143], 143);
    // Rounding to nearest would give 72 here, and 1 instead of 0 for the next pair.
    EXPECT_EQ(t[128][143], 71);
    EXPECT_EQ(t[1][254], 0);
    EXPECT_EQ(t[0][200], 0);
}

TEST(ShadowBlur, PassReadsPixelsItAlreadyReplaced) {
    // A 3 x 1 row [0, 0, 200] with radius 1: pixel 0 reads (0,0,1,1) -> 0; pixel 1 reads
    // (0,0,2,2) -> 100; pixel 2 reads the new pixel 1 -> (100+100+200+200)/4 = 150.
    TBitmap32 b;
    b.SetSize(3, 1);
    // The other two pixels are left as SetSize made them; the expected values count on those being
    // zero.
    b.Pixel(2, 0)[0] = 200;
    b.Pixel(2, 0)[3] = 7;
    BlurPass(b, 1);
    EXPECT_EQ(b.Pixel(0, 0)[0], 0);
    EXPECT_EQ(b.Pixel(1, 0)[0], 100);
    // Had the pass read the old pixel 1, this would be (0+0+200+200)/4 = 100.
    EXPECT_EQ(b.Pixel(2, 0)[0], 150);
    EXPECT_EQ(b.Pixel(2, 0)[3], 7) << "alpha is left alone";
}

TEST(ShadowBlur, RadiusLargerThanTheBitmapStaysInside) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 1}}) {
        TBitmap32 b;
        b.SetSize(w, h);
        // With every byte at 200, an average of pixels inside the bitmap is 200 again, so another
        // result points to a read beyond its edges.
        for (auto& byte : b.Bits) {
            byte = 200;
        }
        BlurBitmap(b, 6);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(b.Pixel(x, y)[0], 200);
            }
        }
    }
    TBitmap32 empty;
    BlurBitmap(empty, 3);
    EXPECT_TRUE(empty.Empty());
}

TEST(ShadowBlur, ZeroPassesLeaveTheBitmapAlone) {
    TBitmap32 b;
    b.SetSize(4, 4);
    // A single bright pixel among zeros would be changed by even one pass, so equal bytes show
    // that neither zero nor a negative count ran any.
    b.Pixel(1, 1)[0] = 255;
    const auto before = b.Bits;
    BlurBitmap(b, 0);
    BlurBitmap(b, -3);
    EXPECT_EQ(b.Bits, before);
}

} // namespace

} // namespace corvina
