#pragma once

#include "decoration/ShadowBitmap.h"

#include <array>
#include <cstdint>

namespace corvina {

// Entry [i][j] is i * j / 255 rounded down; looked up as [colour byte][alpha] to premultiply.
using TAlphaMulTable = std::array<std::array<std::uint8_t, 256>, 256>;
const TAlphaMulTable& AlphaMulTable();

// One in-place pass: each pixel's blue, green and red become the mean (rounded down) of its four
// diagonal neighbours at distance r, coordinates clamped into the bitmap. Rows are visited top to
// bottom and left to right, reading pixels already replaced by this pass; that order makes the
// blur reach further down than up. Alpha is left alone.
void BlurPass(TBitmap32& bitmap, int r);

// Passes with radius 1, 2, ..., passes; none for passes <= 0.
void BlurBitmap(TBitmap32& bitmap, int passes);

// Turns the band of a blurred grey template into shadow pixels: the blue byte becomes the alpha
// and the colour is premultiplied by it. The band is 17 rows at the top and 16 pixels elsewhere.
void ColorizeBorder(TBitmap32& bitmap, TShadowRgb color);

// Side of the square template from which every shadow image is cut.
inline constexpr int ShadowTemplateSize = 135;

// The template: a white square (16 .. 118 in both directions) on black, blurred and coloured.
TBitmap32 BuildShadowTemplate(TShadowRgb color, int blurPasses);

} // namespace corvina
