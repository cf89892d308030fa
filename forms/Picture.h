#pragma once

#include "decoration/artwork/Artwork.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace corvina {

// A picture control: draws its picture over whatever its parent painted beneath (transparent
// pixels let that show through), stretched to the control or at its natural size and cut off at
// the control's edges, and reports the mouse. Optional hover and pressed faces make it serve as
// a picture button.
class TPicture : public QWidget {
    Q_OBJECT
public:
    explicit TPicture(QWidget* parent = nullptr);

    // The faces as artwork paths (null for none), each loaded when it is first shown: a hidden
    // picture or a face never hovered costs nothing.
    void SetArtwork(const char* normal, const char* hover = nullptr, const char* pressed = nullptr);
    // Stretched (the default) or drawn at the picture's own size from the top-left corner.
    void SetStretch(bool stretch);

    // Makes the picture a push button for the keyboard and for assistive tools: Tab reaches it,
    // Space and Enter click it, a focus mark shows while it has the focus, and screen readers
    // call it by `caption`, the words on its picture.
    void SetPushButton(const QString& caption);
    bool IsPushButton() const { return FPushButton; }
    // Emits Clicked, as a left click on the picture does.
    void Click();

signals:
    // Any mouse button pressed on the picture, at `globalPos` on the screen.
    void MouseDown(Qt::MouseButton button, QPoint globalPos);
    // The mouse moved over the picture, with or without a button held.
    void MouseMove();
    // The left button was pressed and released over the picture.
    void Clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    const QPixmap& Face();

    decoration::TLazyArtwork FNormal;
    decoration::TLazyArtwork FHover;
    decoration::TLazyArtwork FPressed;
    bool FStretch = true;
    bool FHovered = false;
    bool FLeftPressed = false;
    bool FPushButton = false;
    bool FFocusMarked = false; // the focus came by keyboard or program, not by the mouse
};

} // namespace corvina
