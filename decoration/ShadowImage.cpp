#include "decoration/ShadowImage.h"

#include "decoration/ShadowBlur.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace corvina {

namespace {
constexpr int T = ShadowTemplateSize;
constexpr int Corner = 32;

void CopyBlock(const TBitmap32& src, int sx, int sy, TBitmap32& dst, int dx, int dy, int w, int h) {
    for (int row = 0; row < h; ++row) {
        std::memcpy(dst.Pixel(dx, dy + row), src.Pixel(sx, sy + row), std::size_t(w) * 4);
    }
}

// Fills pixels x0 .. x1 (inclusive) of row y with one pixel value.
void RepeatPixel(TBitmap32& dst, int y, int x0, int x1, const std::uint8_t* pixel) {
    std::uint32_t value;
    std::memcpy(&value, pixel, 4);
    std::uint8_t* p = dst.Pixel(x0, y);
    for (int x = x0; x <= x1; ++x, p += 4) {
        std::memcpy(p, &value, 4);
    }
}
} // namespace

void TShadowImage::EnsureTemplate() {
    if (FTemplate) {
        return;
    }
    FDirty = true;
    FTemplate = BuildShadowTemplate(FShadowColor, FBlurPasses);
}

bool TShadowImage::BuildRect(int w, int h) {
    if (!FTemplate) {
        return false;
    }
    w = std::max(w, 0);
    h = std::max(h, 0);
    const bool resized = FImage.Width != w + 2 * Margin || FImage.Height != h + 2 * Margin;
    if (resized) {
        FDirty = true;
        FImage.SetSize(w + 2 * Margin, h + 2 * Margin);
    }
    if (!FDirty) {
        return false;
    }
    FDirty = false;
    FBuiltWidth = w;
    FBuiltHeight = h;
    CutBand();
    ClearUnderForm();
    ++FBuildCount;
    return true;
}

// Later steps overwrite earlier ones where they overlap: the bands reach one pixel into the
// corner blocks, and their innermost row or column lies under the form.
void TShadowImage::CutBand() {
    const TBitmap32& t = *FTemplate;
    TBitmap32& img = FImage;
    const int w = img.Width;
    const int h = img.Height;

    CopyBlock(t, 0, 0, img, 0, 0, Corner, Corner);
    CopyBlock(t, T - Corner, 0, img, w - Corner, 0, Corner, Corner);
    CopyBlock(t, 0, T - Corner, img, 0, h - Corner, Corner, Corner);
    CopyBlock(t, T - Corner, T - Corner, img, w - Corner, h - Corner, Corner, Corner);

    if (w >= 64) {
        for (int y = 0; y <= 16; ++y) {
            RepeatPixel(img, y, 31, w - 33, t.Pixel(65, y));
        }
        for (int k = 0; k <= 16; ++k) {
            RepeatPixel(img, h - 17 + k, 31, w - 33, t.Pixel(65, 118 + k));
        }
    }
    if (h >= 63) {
        for (int y = 30; y <= h - 33; ++y) {
            std::memcpy(img.Pixel(0, y), t.Pixel(0, 65), std::size_t{16} * 4);
        }
    }
    if (h >= 64) {
        for (int y = 31; y <= h - 33; ++y) {
            std::memcpy(img.Pixel(w - 17, y), t.Pixel(118, 65), std::size_t{17} * 4);
        }
    }
}

// The corner blocks and the innermost band pixels land under the form: clear them.
void TShadowImage::ClearUnderForm() {
    const std::size_t rowBytes = std::size_t(FBuiltWidth) * 4;
    for (int y = 0; y < FBuiltHeight && rowBytes > 0; ++y) {
        std::memset(FImage.Pixel(Margin, y + Margin), 0, rowBytes);
    }
}

} // namespace corvina
