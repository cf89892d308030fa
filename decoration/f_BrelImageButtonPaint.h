#pragma once

// The geometry and picture work behind the buttons' paint, free of any widget.

#include "decoration/PngObject.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QKeyEvent;
class QPainter;

namespace corvina {

enum class TCaptionAlignment;

namespace decoration {

// Where a face of size face goes in a client area of size client: centred, an odd leftover pixel
// to the left or top, squeezed to the client along an axis where it is larger.
QRect CentredTarget(QSize client, QSize face);

// The face with its FixedHeight rows at top and bottom and FixedWidth columns at left and right
// copied one to one and only the middle band scaled to the client size. A step runs only when its
// bands fit (2 x band < client side); the result then has the client's size along that axis.
TPNGObject BandStretch(const TPNGObject& face, QSize client, int fixedHeight, int fixedWidth);

// The disabled face: a copy of source with alpha divided by 3, palette pictures left unfaded.
// Leaves target empty when source is empty.
void MakeDisabledPng(const TPNGObject& source, TPNGObject& target);

// Top left corner of a caption of size text in a client area of size client.
QPoint CaptionOrigin(QSize client, QSize text, TCaptionAlignment alignment);

// Black dashed outline of (0, 0, size) without fill.
void DrawDashedOutline(QPainter& painter, QSize size);

// A key that presses a focused button: Space, Return or Enter, unmodified and not repeated.
bool IsButtonPressKey(const QKeyEvent& event);

// The keyboard focus mark of a control filling `area`: a one-pixel dotted ring of black on white,
// one pixel inside the edge, which shows on light and dark faces alike.
void DrawFocusMark(QPainter& painter, const QRect& area);

} // namespace decoration

} // namespace corvina
