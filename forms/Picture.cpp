#include "forms/Picture.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvina {

TPicture::TPicture(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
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
    emit MouseDown(e->button(), e->globalPosition().toPoint());
}

void TPicture::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove();
}

void TPicture::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FLeftPressed) {
        return;
    }
    FLeftPressed = false;
    update();
    if (rect().contains(e->position().toPoint())) {
        emit Clicked();
    }
}

} // namespace corvina
