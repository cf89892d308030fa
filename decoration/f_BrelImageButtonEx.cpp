/*
 * Adds a caption and a latching down state by overriding the base button's face rules. A press on
 * a grouped button sets FDown and has ReleaseGroup clear its siblings; while FDown is set,
 * releases are ignored and the pointer does not change the face. Groups have no object of their
 * own: they are found by comparing FGroupIndex among the parent's children.
 */
#include "decoration/f_BrelImageButton.h"
#include "decoration/f_BrelImageButtonPaint.h"

#include <QFontMetrics>
#include <QPainter>

namespace corvina {

TPNGImageButtonEx::TPNGImageButtonEx(QWidget* parent) : TPNGImageButton(parent) {}

void TPNGImageButtonEx::SetDown(bool value) {
    if (FDown == value) {
        return;
    }
    // Set before ReleaseGroup, which returns at once unless this button is down. The siblings get
    // SetDown(false), which does not release a group, so the calls cannot circle.
    FDown = value;
    update();
    if (FDown && FGroupIndex != 0) {
        ReleaseGroup();
    }
}

void TPNGImageButtonEx::ReleaseGroup() {
    if (!FDown || FGroupIndex == 0 || !parentWidget()) {
        return;
    }
    // Only direct children are searched, so equal group numbers under different parents do not
    // affect each other. Nothing in the loop emits a signal, so no handler can change the child
    // list meanwhile.
    for (QObject* child : parentWidget()->children()) {
        auto* other = qobject_cast<TPNGImageButtonEx*>(child);
        if (!other || other == this || other->FGroupIndex != FGroupIndex) {
            continue;
        }
        other->SetDown(false);
        if (other->PngImg().Width() > 0 && !other->IsCurrent(TPngFace::Img)) {
            other->MakeCurrent(TPngFace::Img);
            other->update();
        }
    }
}

// A latched member of a group keeps its down face while the pointer comes and goes.
void TPNGImageButtonEx::PointerEntered() {
    if (!(FDown && FGroupIndex != 0) && MakeCurrentIfNew(TPngFace::Over)) {
        update();
    }
    emit OnMouseEnter(this);
}

void TPNGImageButtonEx::PointerLeft() {
    if (!(FDown && FGroupIndex != 0) && MakeCurrentIfNew(TPngFace::Img)) {
        update();
    }
    emit OnMouseLeave(this);
}

void TPNGImageButtonEx::LeftPressed(Qt::KeyboardModifiers shift, int x, int y) {
    QPointer<TPNGImageButtonEx> alive(this);
    TPNGImageButton::LeftPressed(shift, x, y);
    if (!alive) {
        return;
    }
    // Tested after the base has emitted OnMouseDown, so a handler that disables the button or sets
    // it down prevents the latching. Without a usable Down face a press does not latch.
    if (isEnabled() && Usable(PngDown()) && FGroupIndex != 0 && !FDown) {
        FDown = true;
        update();
        ReleaseGroup();
    }
}

void TPNGImageButtonEx::LeftReleased(Qt::KeyboardModifiers shift, int x, int y) {
    // The press that latched the button ends here too: its Down face stays and OnMouseUp is not
    // emitted. OnClick has already gone out from mouseReleaseEvent.
    if (FDown) {
        return;
    }
    TPNGImageButton::LeftReleased(shift, x, y);
}

void TPNGImageButtonEx::PaintContent(QPainter& painter) {
    painter.setFont(font());
    PaintFace(painter);
    if (FCaption.isEmpty()) {
        return;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const QSize text(metrics.horizontalAdvance(FCaption), metrics.height());
    const QPoint origin = decoration::CaptionOrigin(size(), text, FAlignment);
    painter.setPen(isEnabled() ? FFontColor
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.setBackgroundMode(Qt::TransparentMode);
    // drawText takes the baseline, so the ascent is added to the top. In a height of 30, text 16
    // high with an ascent of 13 has its top at 7 and its baseline at 20.
    painter.drawText(
        QPoint(origin.x() + FCaptionOffsetX, origin.y() + FCaptionOffsetY + metrics.ascent()),
        FCaption);
}

} // namespace corvina
