#include "forms/ModalSpeedButton.h"

#include "forms/WindowLook.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>

namespace corvina {

namespace {

// The letter after the first single '&' ("&&" is a literal ampersand).
QChar AcceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) {
            continue;
        }
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return {};
}

} // namespace

TModalSpeedButton::TModalSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(WindowFont(12));
    setAttribute(Qt::WA_Hover);
}

void TModalSpeedButton::SetCaption(const QString& caption) {
    // QAbstractButton registers Alt+letter itself; the plain letter is ours.
    setText(caption);
    FAccelerator = AcceleratorOf(caption);
    GrabPlainAccelerator();
    update();
}

void TModalSpeedButton::GrabPlainAccelerator() {
    if (FPlainShortcutId != 0) {
        releaseShortcut(FPlainShortcutId);
        FPlainShortcutId = 0;
    }
    if (!FAccelerator.isNull()) {
        FPlainShortcutId = grabShortcut(QKeySequence(QString(FAccelerator)), Qt::WindowShortcut);
    }
}

void TModalSpeedButton::SetFaceColor(const QColor& color) {
    FFaceColor = color;
    update();
}

void TModalSpeedButton::SetHoverColor(const QColor& color) {
    FHoverColor = color;
    update();
}

QSize TModalSpeedButton::sizeHint() const {
    return {67, 30};
}

bool TModalSpeedButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        // Only shortcuts this button registered arrive here: its accelerator, plain or with Alt.
        // Two buttons sharing a letter only take the focus in turn.
        auto* shortcut = static_cast<QShortcutEvent*>(e);
        if (shortcut->isAmbiguous()) {
            setFocus(Qt::ShortcutFocusReason);
        } else if (isEnabled()) {
            click();
        }
        return true;
    }
    return QAbstractButton::event(e);
}

void TModalSpeedButton::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        e->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    // Space and the arrow keys as for any button; everything else goes on to the window.
    QAbstractButton::keyPressEvent(e);
}

void TModalSpeedButton::focusInEvent(QFocusEvent* e) {
    FFocusMarked = e->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(e);
}

void TModalSpeedButton::enterEvent(QEnterEvent* e) {
    FHovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TModalSpeedButton::leaveEvent(QEvent* e) {
    FHovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TModalSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pressed, light and shadow colours are all the face colour: the button stays flat.
    painter.fillRect(rect(), CurrentFaceColor());
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus() && FFocusMarked) {
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

} // namespace corvina
