/*
 * Makes the shadow template in grey first and in colour last. BuildShadowTemplate draws a white
 * square on black, BlurBitmap softens it with growing radii, and ColorizeBorder then reads the
 * grey level as alpha. The order matters: blurring skips the alpha byte, and colouring overwrites
 * the grey.
 */
#include "decoration/ShadowBlur.h"

#include <algorithm>
#include <cstring>

namespace corvina {

const TAlphaMulTable& AlphaMulTable() {
    static const TAlphaMulTable Table = [] {
        TAlphaMulTable t{};
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 256; ++j) {
                // 255 * 255 / 255 = 255 still fits a byte, and no entry exceeds j, so a
                // premultiplied colour stays within its alpha.
                t[i][j] = static_cast<std::uint8_t>(i * j / 255);
            }
        }
        return t;
    }();
    return Table;
}

void BlurPass(TBitmap32& bitmap, int r) {
    if (bitmap.Empty()) {
        return;
    }
    const int lastX = bitmap.Width - 1;
    const int lastY = bitmap.Height - 1;
    for (int y = 0; y < bitmap.Height; ++y) {
        // Near an edge the samples fall on the border itself: with 135 rows, y = 134 and r = 2
        // read rows 132 and 134.
        const int up = std::clamp(y - r, 0, lastY);
        const int down = std::clamp(y + r, 0, lastY);
        for (int x = 0; x < bitmap.Width; ++x) {
            const int left = std::clamp(x - r, 0, lastX);
            const int right = std::clamp(x + r, 0, lastX);
            const std::uint8_t* a = bitmap.Pixel(left, up);
            const std::uint8_t* b = bitmap.Pixel(right, up);
            const std::uint8_t* c = bitmap.Pixel(left, down);
            const std::uint8_t* d = bitmap.Pixel(right, down);
            std::uint8_t* p = bitmap.Pixel(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                p[ch] = static_cast<std::uint8_t>((a[ch] + b[ch] + c[ch] + d[ch]) >> 2);
            }
        }
    }
}

void BlurBitmap(TBitmap32& bitmap, int passes) {
    for (int r = 1; r <= passes; ++r) {
        BlurPass(bitmap, r);
    }
}

void ColorizeBorder(TBitmap32& bitmap, TShadowRgb color) {
    const TAlphaMulTable& mul = AlphaMulTable();
    const int w = bitmap.Width;
    const int h = bitmap.Height;
    for (int y = 0; y < h; ++y) {
        const bool wholeRow = y <= 16 || y >= h - 16;
        for (int x = 0; x < w; ++x) {
            if (!wholeRow && x >= 16 && x < w - 16) {
                continue;
            }
            std::uint8_t* p = bitmap.Pixel(x, y);
            // Read before p[0] takes the premultiplied blue, as all three colours need it.
            const std::uint8_t alpha = p[0];
            p[0] = mul[color.Blue][alpha];
            p[1] = mul[color.Green][alpha];
            p[2] = mul[color.Red][alpha];
            p[3] = alpha;
        }
    }
}

TBitmap32 BuildShadowTemplate(TShadowRgb color, int blurPasses) {
    TBitmap32 t;
    t.SetSize(ShadowTemplateSize, ShadowTemplateSize); // all black
    for (int y = 16; y < 119; ++y) {
        // Each row sets 103 pixels, columns 16 to 118, to 255 in all four bytes.
        std::memset(t.Pixel(16, y), 255, std::size_t(119 - 16) * 4);
    }
    BlurBitmap(t, blurPasses);
    ColorizeBorder(t, color);
    return t;
}

} // namespace corvina
