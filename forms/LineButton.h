#pragma once

#include <QRadioButton>

namespace corvina {

// A download line's radio button: a round mark (white, grey rim, a navy dot when checked) and the
// caption 3 pixels to its right, on a transparent background. Painted here rather than through a
// style sheet, which would cost the window's start a style sheet engine.
class TLineButton : public QRadioButton {
    Q_OBJECT
public:
    TLineButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    // The whole control takes the click, caption included.
    bool hitButton(const QPoint& pos) const override;
};

} // namespace corvina
