#pragma once

#include <QLabel>
#include <QPixmap>
#include <functional>

// A picture control: shows a pixmap (stretched or at its natural size, cut off at the control's
// edges) and reports mouse-down and click. Optional hover and pressed faces make it serve as a
// picture button.
class TPicture : public QLabel {
    Q_OBJECT
public:
    explicit TPicture(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& normal, const QPixmap& hover = {}, const QPixmap& pressed = {});
    void SetStretch(bool stretch) { setScaledContents(stretch); }

    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void()> OnClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowFace(const QPixmap& face);

    QPixmap FNormal;
    QPixmap FHover;
    QPixmap FPressed;
    bool FPressedInside = false;
};
