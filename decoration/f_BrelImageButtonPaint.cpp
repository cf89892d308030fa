/*
 * Geometry, picture and drawing helpers for the image buttons. They keep no state: sizes and
 * pictures come in as arguments, and the results are returned, written to a target picture or
 * drawn with the caller's painter. BandStretch builds on StretchAxis, run once for each axis that
 * has fixed bands; the other functions stand alone.
 */
#include "decoration/f_BrelImageButtonPaint.h"

#include "decoration/f_BrelImageButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace corvina {

namespace decoration {

QRect CentredTarget(QSize client, QSize face) {
    // Adding 1 before halving rounds an odd gap up: a face 6 wide in 11 starts at 3, not 2. A face
    // larger than the client starts at 0 and its target is cut to the client, so 60 in 50 gives 0
    // to 50.
    const int left = std::max(client.width() - face.width() + 1, 0) / 2;
    const int top = std::max(client.height() - face.height() + 1, 0) / 2;
    const int right = std::min(left + face.width(), client.width());
    const int bottom = std::min(top + face.height(), client.height());
    return QRect(left, top, right - left, bottom - top);
}

namespace {

// Copies three bands of source into a blank picture of the stretched size: along y when
// vertical, else along x. The edge bands keep their size, the middle one takes the rest.
TPNGObject StretchAxis(const TPNGObject& source, int target, int band, bool vertical) {
    const int w = source.Width();
    const int h = source.Height();
    const int length = vertical ? h : w;
    TPNGObject result;
    if (vertical) {
        result.CreateBlank(w, target);
    } else {
        result.CreateBlank(target, h);
    }
    // Band edges along the stretched axis: (destination from, to, source from, to).
    const int edges[3][4] = {
        {0, band, 0, band},
        {band, target - band, band, length - band},
        {target - band, target, length - band, length},
    };
    for (const auto& e : edges) {
        if (vertical) {
            TPNGObject::CopyRectScaled(source, &result, {0, e[0], w, e[1]}, {0, e[2], w, e[3]});
        } else {
            TPNGObject::CopyRectScaled(source, &result, {e[0], 0, e[1], h}, {e[2], 0, e[3], h});
        }
    }
    return result;
}

} // namespace

TPNGObject BandStretch(const TPNGObject& face, QSize client, int fixedHeight, int fixedWidth) {
    TPNGObject result(face);
    // The strict comparison leaves at least one pixel for the middle: bands of 10 work in a height
    // of 21, but at 20 the axis is left unscaled. The width pass below works on this result, so
    // the corners keep their size in both directions.
    if (fixedHeight > 0 && 2 * fixedHeight < client.height()) {
        result = StretchAxis(result, client.height(), fixedHeight, true);
    }
    if (fixedWidth > 0 && 2 * fixedWidth < client.width()) {
        result = StretchAxis(result, client.width(), fixedWidth, false);
    }
    return result;
}

void MakeDisabledPng(const TPNGObject& source, TPNGObject& target) {
    target.Assign(&source);
    // If AddAlpha fails or the picture uses a palette, the alpha rows are not touched and the
    // picture is not dimmed here.
    if (!target.AddAlpha() || target.ColorType() == TPngColorType::Palette) {
        return;
    }
    for (int y = 0; y < target.Height(); ++y) {
        std::uint8_t* alpha = target.AlphaScanline(y);
        for (int x = 0; x < target.Width(); ++x) {
            // Opaque 255 becomes 85, and fully transparent pixels stay at 0.
            alpha[x] = std::uint8_t(alpha[x] / 3);
        }
    }
}

// For a client 100 wide and text 40 wide, x is 2 at the left, 58 at the right and 30 in the
// centre. Text wider than the client is not cut: centred, 40 in 30 starts at -5.
QPoint CaptionOrigin(QSize client, QSize text, TCaptionAlignment alignment) {
    int x = 0;
    switch (alignment) {
    case TCaptionAlignment::Left:
        x = 2;
        break;
    case TCaptionAlignment::Right:
        x = client.width() - text.width() - 2;
        break;
    case TCaptionAlignment::Centre:
        x = (client.width() - text.width()) / 2;
        break;
    }
    return QPoint(x, (client.height() - text.height()) / 2);
}

void DrawDashedOutline(QPainter& painter, QSize size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // A pen one pixel wide reaches one pixel past the rectangle's size, so 49 by 49 outlines a 50
    // by 50 button exactly.
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    painter.restore();
}

bool IsButtonPressKey(const QKeyEvent& event) {
    const int key = event.key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // The Enter key of the keypad carries KeypadModifier, so that one is ignored, while Shift or
    // Ctrl rules the key out. Auto-repeat is refused so that a held key clicks once.
    return press && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
           !event.isAutoRepeat();
}

void DrawFocusMark(QPainter& painter, const QRect& area) {
    // In a 50 by 50 area the ring runs from pixel 1 to 48, leaving one pixel free on each side.
    const QRect ring = area.adjusted(1, 1, -2, -2); // drawRect covers right and bottom too
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // The solid white line goes first and the black dots over it, so the mark shows on both light
    // and dark faces.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(ring);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(ring);
    painter.restore();
}

} // namespace decoration

} // namespace corvina
