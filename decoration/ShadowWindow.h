#pragma once

#include "decoration/ShadowBitmap.h"

#include <QWidget>

namespace corvina {

// The translucent top-level window that shows a form's shadow image. It never takes focus or
// activation, lets every mouse event through to the windows beneath and has no taskbar entry; it
// bypasses the window manager so that it can be stacked directly beneath its form.
class TShadowWindow : public QWidget {
    Q_OBJECT
public:
    // Paints `image` (premultiplied, B G R A), which must outlive the window.
    explicit TShadowWindow(const TBitmap32& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmap32& FImage;
};

} // namespace corvina
