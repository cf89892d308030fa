#pragma once

#include <QAbstractButton>
#include <QChar>
#include <QColor>

namespace corvina {

// A flat, focusable push button of the dialogs: a filled rectangle in the face colour (the hover
// colour while the mouse is over it) with the caption centred in white, the accelerator letter
// (marked with '&' in the caption) underlined. It clicks on Enter or Space while it has the focus,
// and when its accelerator letter is typed in its window, plain or with Alt.
class TModalSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QColor DefaultFaceColor{66, 139, 202};
    static constexpr QColor DefaultHoverColor{14, 97, 185};

    explicit TModalSpeedButton(QWidget* parent = nullptr);

    // Sets the caption and the accelerator it marks. Use this rather than setText so that the
    // plain accelerator letter follows the caption.
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }

    // The accelerator letter of the caption (upper case), or a null QChar when it has none.
    QChar Accelerator() const { return FAccelerator; }

    QColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(const QColor& color);
    QColor HoverColor() const { return FHoverColor; }
    void SetHoverColor(const QColor& color);

    bool IsHovered() const { return FHovered; }
    // The colour the face is painted in right now.
    QColor CurrentFaceColor() const { return FHovered ? FHoverColor : FFaceColor; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void GrabPlainAccelerator();

    QColor FFaceColor = DefaultFaceColor;
    QColor FHoverColor = DefaultHoverColor;
    QChar FAccelerator;
    int FPlainShortcutId = 0;
    bool FHovered = false;
    bool FFocusMarked = false; // the focus came by keyboard or program, not by the mouse
};

} // namespace corvina
