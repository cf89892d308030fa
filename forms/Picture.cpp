#include "forms/Picture.h"

#include <QMouseEvent>

TPicture::TPicture(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TPicture::SetPicture(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed) {
    FNormal = normal;
    FHover = hover;
    FPressed = pressed;
    ShowFace(FNormal);
}

void TPicture::ShowFace(const QPixmap& face) { setPixmap(face.isNull() ? FNormal : face); }

void TPicture::enterEvent(QEnterEvent* event) {
    ShowFace(FHover);
    QLabel::enterEvent(event);
}

void TPicture::leaveEvent(QEvent* event) {
    ShowFace(FNormal);
    QLabel::leaveEvent(event);
}

void TPicture::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) {
        OnMouseDown(event);
    }
    if (event->button() == Qt::LeftButton) {
        FPressedInside = true;
        ShowFace(FPressed);
    }
    event->accept();
}

void TPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FPressedInside) {
        return;
    }
    FPressedInside = false;
    bool inside = rect().contains(event->position().toPoint());
    ShowFace(inside ? FHover : FNormal);
    if (inside && OnClick) {
        OnClick();
    }
}
