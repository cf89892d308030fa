/*
 * Paints a radio button by hand: first the round mark, then the caption as picture or text, then a
 * focus frame. Checking, grouping and key handling stay with QRadioButton. The reason for a focus
 * change is noted when the focus arrives, and painting reads it later to decide on the frame.
 */
#include "forms/LineButton.h"

#include "decoration/f_BrelImageButtonPaint.h"

#include <QColor>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>

namespace corvina {

namespace {

constexpr int MarkSize = 13; // 11 pixels inside a 1-pixel rim
constexpr int CaptionGap = 3;
constexpr qreal DotRadius = 2.75;
const QColor RimGray(0x8c, 0x8c, 0x8c);
const QColor Navy(0, 0, 128);

} // namespace

TLineButton::TLineButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
    setFocusPolicy(Qt::TabFocus); // a click chooses the line and leaves the focus where it is
}

void TLineButton::focusInEvent(QFocusEvent* e) {
    FFocusMarked = e->reason() != Qt::MouseFocusReason;
    QRadioButton::focusInEvent(e);
}

void TLineButton::SetCaptionArtwork(const char* path) {
    FCaptionPicture = decoration::TLazyArtwork(path);
    update();
}

void TLineButton::PaintCaption(QPainter& painter, const QRect& box) {
    const QPixmap& picture = FCaptionPicture.Get();
    // No picture set, or none that could be loaded: the text is drawn instead, so the button is
    // never without its caption.
    if (picture.isNull()) {
        style()->drawItemText(&painter, box, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                              isEnabled(), text(), QPalette::WindowText);
        return;
    }
    // Height in logical pixels, the unit of the box, so a high-resolution picture is still
    // centred.
    const int pictureHeight = qRound(picture.deviceIndependentSize().height());
    painter.drawPixmap(box.left(), box.top() + (box.height() - pictureHeight) / 2, picture);
}

void TLineButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int markTop = (height() - MarkSize) / 2;
    // In a button 20 high, markTop is 3 and the outline runs from 3.5 to 15.5; its 1-pixel pen
    // then fills whole pixels from 3 to 16 instead of blurring across two.
    const QRectF mark(0.5, markTop + 0.5, MarkSize - 1, MarkSize - 1); // rim on pixel centres
    painter.setPen(RimGray);
    painter.setBrush(Qt::white);
    painter.drawEllipse(mark);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Navy);
        painter.drawEllipse(mark.center(), DotRadius, DotRadius);
    }
    // The caption begins at x = 16, the mark plus the gap.
    const QRect caption = rect().adjusted(MarkSize + CaptionGap, 0, 0, 0);
    PaintCaption(painter, caption);
    if (hasFocus() && FFocusMarked) {
        decoration::DrawFocusMark(painter, rect());
    }
}

bool TLineButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace corvina
