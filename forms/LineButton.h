#pragma once

#include "decoration/artwork/Artwork.h"

#include <QRadioButton>

class QPainter;

namespace corvina {

// A download line's radio button: a round mark (white, grey rim, a navy dot when checked) and the
// caption 3 pixels to its right, on a transparent background. Painted here rather than through a
// style sheet, which would cost the window's start a style sheet engine.
class TLineButton : public QRadioButton {
    Q_OBJECT
public:
    TLineButton(const QString& caption, QWidget* parent);

    // Draws the caption as the artwork picture at `path` (loaded when first shown) instead of
    // rasterising its text: the picture holds the same words in the same font, so the start
    // page's first frame needs no font at all. The text stays the button's text, for
    // accessibility and the focus frame.
    void SetCaptionArtwork(const char* path);

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    // The whole control takes the click, caption included.
    bool hitButton(const QPoint& pos) const override;

private:
    void PaintCaption(QPainter& painter, const QRect& box);

    decoration::TLazyArtwork FCaptionPicture;
    bool FFocusMarked = false; // the focus came by keyboard or program, not by the mouse
};

} // namespace corvina
