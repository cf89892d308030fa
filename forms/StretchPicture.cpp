/*
 * Paints a pixmap scaled to the widget and turns mouse events into signals; a left press sets a
 * flag that the matching release uses up.
 */
#include "forms/StretchPicture.h"

#include <QMouseEvent>
#include <QPainter>

TStretchPicture::TStretchPicture(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
}

void TStretchPicture::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
}

void TStretchPicture::paintEvent(QPaintEvent*) {
    if (FPicture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), FPicture);
}

void TStretchPicture::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        FLeftPressed = true;
    }
    emit MouseDown(e->button(), e->globalPosition().toPoint());
}

void TStretchPicture::mouseMoveEvent(QMouseEvent*) { emit MouseMove(); }

void TStretchPicture::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FLeftPressed) {
        return;
    }
    // Cleared before the position test, so a release outside ends the press without a click.
    FLeftPressed = false;
    if (rect().contains(e->position().toPoint())) {
        emit Clicked();
    }
}
