#pragma once

// A PNG file decoded straight into the form a picture on screen is kept in, without Qt's image
// reader: usable on any thread, also before the application object exists.

#include <QImage>
#include <cstdint>
#include <span>

namespace corvina {

namespace decoration {

// The picture of one PNG file as premultiplied 32-bit ARGB, the pixels Qt's own reader gives
// after the same conversion. Null for a damaged file or one with a side over TPNGObject::MaxSide.
QImage DecodePremultipliedPng(std::span<const std::uint8_t> bytes);

} // namespace decoration

} // namespace corvina
