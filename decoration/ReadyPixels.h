#pragma once

// Pictures kept as ready-to-draw pixels: a 12-byte header (the bytes "ARGB", then the width and
// the height as 32-bit numbers in the machine's byte order) and the rows of premultiplied 32-bit
// ARGB, each pixel one word in the machine's byte order, as QImage::Format_ARGB32_Premultiplied
// keeps them. Such a picture is drawn from where it lies, with no decoding and no copy. The build
// makes them from PNG files; they are read by the same machine kind that made them.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <span>

namespace corvina {

namespace decoration {

// `picture` (any format) in the ready-to-draw form. Empty for a null picture.
QByteArray EncodeReadyPixels(const QImage& picture);

// The picture that `bytes` hold, over those bytes themselves where they lie on a 4-byte boundary
// (the bytes must then outlive every copy of the picture), otherwise copied. Null when the header
// is not there or the size does not match it, or a side exceeds TPNGObject::MaxSide.
QImage ViewReadyPixels(std::span<const std::uint8_t> bytes);

} // namespace decoration

} // namespace corvina
