/*
 * Gives both bitmap types one resize that keeps Bits at exactly Width * Height * bytes per pixel.
 */
#include "decoration/ShadowBitmap.h"

#include <algorithm>

namespace corvina {

namespace {
template <typename Bitmap> void Resize(Bitmap& bmp, int w, int h, std::size_t bytesPerPixel) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == bmp.Width && h == bmp.Height) {
        return;
    }
    bmp.Width = w;
    bmp.Height = h;
    // Clears old pixels too: 4 x 2 and 2 x 4 fill equally many bytes.
    bmp.Bits.assign(std::size_t(w) * std::size_t(h) * bytesPerPixel, 0);
}
} // namespace

void TBitmap32::SetSize(int w, int h) {
    Resize(*this, w, h, 4);
}

void TBitmap24::SetSize(int w, int h) {
    Resize(*this, w, h, 3);
}

} // namespace corvina
