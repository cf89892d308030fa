/*
 * A picture that shows one of three faces and reports mouse activity as signals; on request it
 * also acts as a push button for the keyboard. Mouse and focus handlers only record state and ask
 * for a repaint, and painting picks the face from that state. A mouse click and a key press both
 * end in the Clicked signal, so receivers need not tell them apart.
 */
#include "forms/Picture.h"

#include "decoration/f_BrelImageButtonPaint.h"
#include "forms/Accessibility.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvina {

TPicture::TPicture(QWidget* parent) : QWidget(parent) {
    InstallAccessibility();
    // Without tracking, Qt sends moves only while a button is held, and MouseMove would stay
    // silent on plain hovering.
    setMouseTracking(true);
}

void TPicture::SetPushButton(const QString& caption) {
    FPushButton = true;
    setFocusPolicy(Qt::TabFocus); // a click leaves the focus where it is
    setAccessibleName(caption);
}

void TPicture::Click() {
    emit Clicked();
}

void TPicture::SetArtwork(const char* normal, const char* hover, const char* pressed) {
    FNormal = decoration::TLazyArtwork(normal);
    FHover = decoration::TLazyArtwork(hover);
    FPressed = decoration::TLazyArtwork(pressed);
    update();
}

void TPicture::SetStretch(bool stretch) {
    FStretch = stretch;
    update();
}

const QPixmap& TPicture::Face() {
    // The pressed face needs both the press and the pointer over the picture. A face without
    // artwork falls through to the next: pressed, then hover, then normal.
    if (FLeftPressed && FHovered && !FPressed.Get().isNull()) {
        return FPressed.Get();
    }
    if (FHovered && !FHover.Get().isNull()) {
        return FHover.Get();
    }
    return FNormal.Get();
}

void TPicture::paintEvent(QPaintEvent*) {
    const QPixmap& face = Face();
    if (face.isNull()) {
        return;
    }
    QPainter painter(this);
    if (FStretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), face);
    } else {
        painter.drawPixmap(0, 0, face);
    }
    if (hasFocus() && FFocusMarked) {
        decoration::DrawFocusMark(painter, rect());
    }
}

void TPicture::enterEvent(QEnterEvent*) {
    FHovered = true;
    update();
}

void TPicture::leaveEvent(QEvent*) {
    FHovered = false;
    update();
}

void TPicture::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        FLeftPressed = true;
        update();
    }
    // Sent for every mouse button, while only the left one can lead to a click.
    emit MouseDown(e->button(), e->globalPosition().toPoint());
}

void TPicture::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove();
}

void TPicture::mouseReleaseEvent(QMouseEvent* e) {
    // A release counts only when the left press began here.
    if (e->button() != Qt::LeftButton || !FLeftPressed) {
        return;
    }
    // Cleared before Clicked goes out, so receivers find the press already over.
    FLeftPressed = false;
    update();
    // Releasing outside the picture cancels the click.
    if (rect().contains(e->position().toPoint())) {
        emit Clicked();
    }
}

void TPicture::keyPressEvent(QKeyEvent* e) {
    if (!FPushButton || !decoration::IsButtonPressKey(*e)) {
        QWidget::keyPressEvent(e); // on to the window
        return;
    }
    e->accept();
    Click();
}

void TPicture::focusInEvent(QFocusEvent* e) {
    // Set before the repaint, which reads it to decide whether to draw the focus frame.
    FFocusMarked = e->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(e);
}

void TPicture::focusOutEvent(QFocusEvent* e) {
    // Repaints without the focus frame.
    update();
    QWidget::focusOutEvent(e);
}

} // namespace corvina
