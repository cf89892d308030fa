/*
 * Shows a shadow bitmap owned elsewhere by wrapping its current buffer at each paint, so a repaint
 * picks up a rebuilt image.
 */
#include "decoration/ShadowWindow.h"

#include <QImage>
#include <QPainter>

namespace corvina {

TShadowWindow::TShadowWindow(const TBitmap32& image)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      FImage(image) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("corvinaShadowWindow"));
    setGeometry(-1000, 0, 1, 1); // off screen until the first placement
}

void TShadowWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the window's pixels, alpha included; blending would let earlier content
    // show through the transparent parts.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (FImage.Empty()) {
        painter.fillRect(rect(), Qt::transparent);
        return;
    }
    // The QImage borrows the buffer without copying, so it is kept only for this call: resizing
    // the bitmap may move Bits.
    const QImage view(FImage.Bits.data(), FImage.Width, FImage.Height,
                      static_cast<qsizetype>(FImage.Stride()), QImage::Format_ARGB32_Premultiplied);
    painter.drawImage(0, 0, view);
}

} // namespace corvina
