#include "decoration/ShadowImage.h"

#include "decoration/ShadowBlur.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int T = ShadowTemplateSize;
constexpr int Corner = 32;

void CopyBlock(const TBitmap32& src, int sx, int sy, TBitmap32& dst, int dx, int dy, int w, int h) {
    for (int row = 0; row < h; ++row)
        std::memcpy(dst.Pixel(dx, dy + row), src.Pixel(sx, sy + row), std::size_t(w) * 4);
}

// Fills pixels x0 .. x1 (inclusive) of row y with one pixel value.
void RepeatPixel(TBitmap32& dst, int y, int x0, int x1, const std::uint8_t* pixel) {
    std::uint32_t value;
    std::memcpy(&value, pixel, 4);
    std::uint8_t* p = dst.Pixel(x0, y);
    for (int x = x0; x <= x1; ++x, p += 4)
        std::memcpy(p, &value, 4);
}
} // namespace

void TShadowImage::EnsureTemplate() {
    if (FTemplate)
        return;
    FDirty = true;
    FTemplate = BuildShadowTemplate(FShadowColor, FBlurPasses);
}

bool TShadowImage::BuildRect(int w, int h) {
    if (!FTemplate)
        return false;
    w = std::max(w, 0);
    h = std::max(h, 0);
    const bool resized = FImage.Width != w + 2 * Margin || FImage.Height != h + 2 * Margin;
    if (resized) {
        FDirty = true;
        FImage.SetSize(w + 2 * Margin, h + 2 * Margin);
    }
    if (!FDirty)
        return false;
    FDirty = false;
    FBuiltWidth = w;
    FBuiltHeight = h;
    CutBand();
    // The corner blocks and the innermost band pixels land under the form; where a copy of the
    // form taken at this size exists, put it back (all of it into a fresh buffer).
    if (!NeedsOwnerCopy(w, h))
        PaintOwnerCopy(resized ? 0 : Margin);
    ++FBuildCount;
    return true;
}

// Later steps overwrite earlier ones where they overlap: the bands reach one pixel into the
// corner blocks, and their innermost row or column lies under the form.
void TShadowImage::CutBand() {
    const TBitmap32& t = *FTemplate;
    TBitmap32& img = FImage;
    const int W = img.Width;
    const int H = img.Height;

    CopyBlock(t, 0, 0, img, 0, 0, Corner, Corner);
    CopyBlock(t, T - Corner, 0, img, W - Corner, 0, Corner, Corner);
    CopyBlock(t, 0, T - Corner, img, 0, H - Corner, Corner, Corner);
    CopyBlock(t, T - Corner, T - Corner, img, W - Corner, H - Corner, Corner, Corner);

    if (W >= 64) {
        for (int y = 0; y <= 16; ++y)
            RepeatPixel(img, y, 31, W - 33, t.Pixel(65, y));
        for (int k = 0; k <= 16; ++k)
            RepeatPixel(img, H - 17 + k, 31, W - 33, t.Pixel(65, 118 + k));
    }
    if (H >= 63)
        for (int y = 30; y <= H - 33; ++y)
            std::memcpy(img.Pixel(0, y), t.Pixel(0, 65), 16 * 4);
    if (H >= 64)
        for (int y = 31; y <= H - 33; ++y)
            std::memcpy(img.Pixel(W - 17, y), t.Pixel(118, 65), 17 * 4);
}

bool TShadowImage::CopyOwner(const std::uint8_t* bgr, int w, int h, std::size_t stride) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (!NeedsOwnerCopy(w, h))
        return false;
    FOwnerCopy.SetSize(w, h);
    for (int y = 0; y < h && w > 0; ++y)
        std::memcpy(FOwnerCopy.Pixel(0, y), bgr + y * stride, FOwnerCopy.Stride());
    PaintOwnerCopy(0);
    ++FCopyCount;
    return true;
}

void TShadowImage::PaintOwnerSpan(int y, int x0, int x1) {
    const std::uint8_t* src = FOwnerCopy.Pixel(x0, y);
    std::uint8_t* dst = FImage.Pixel(x0 + Margin, y + Margin);
    for (int x = x0; x < x1; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void TShadowImage::PaintOwnerCopy(int ring) {
    if (FImage.Width <= FOwnerCopy.Width + 17 || FImage.Height <= FOwnerCopy.Height + 17)
        return;
    const int w = FOwnerCopy.Width;
    const int h = FOwnerCopy.Height;
    for (int y = 0; y < h; ++y) {
        if (ring <= 0 || y < ring || y >= h - ring || 2 * ring >= w) {
            PaintOwnerSpan(y, 0, w);
        } else {
            PaintOwnerSpan(y, 0, ring);
            PaintOwnerSpan(y, w - ring, w);
        }
    }
}
