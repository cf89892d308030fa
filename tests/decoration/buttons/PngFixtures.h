#pragma once

// Small PNG pictures for the tests, encoded by Qt's own PNG writer and read back by TPNGObject,
// so that every picture went through a real file.

#include "decoration/PngObject.h"

#include <QColor>
#include <QImage>

namespace corvina {

QByteArray EncodePng(const QImage& image);
TPNGObject PngFromImage(const QImage& image);
// A width x height picture of one colour (RGBA, or RGB when opaque is asked for).
TPNGObject SolidPng(int width, int height, const QColor& color, bool opaque = false);
// An 8-bit palette picture of one colour.
TPNGObject PalettePng(int width, int height, const QColor& color);
// The PNG file `png` with the width in its header replaced (and the header's checksum made valid).
QByteArray WithWidth(QByteArray png, quint32 width);

} // namespace corvina
