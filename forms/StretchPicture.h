#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

// A picture control of the dialogs: draws its picture scaled to the control's size over whatever
// its parent painted beneath (transparent pixels let that show through), and reports the mouse.
class TStretchPicture : public QWidget {
    Q_OBJECT
public:
    explicit TStretchPicture(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return FPicture; }

signals:
    // Any mouse button pressed on the picture, at `globalPos` on the screen.
    void MouseDown(Qt::MouseButton button, QPoint globalPos);
    // The mouse moved over the picture, with or without a button held.
    void MouseMove();
    // The left button was pressed and released over the picture.
    void Clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPixmap FPicture;
    bool FLeftPressed = false;
};
