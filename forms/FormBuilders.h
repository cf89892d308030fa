#pragma once

#include <QColor>
#include <QRect>
#include <optional>

class QLabel;
class QWidget;

namespace corvina {

class TPicture;
class TPNGImageButtonEx;

// The controls the three windows are built from. Each gets `name` as its object name, the name
// the window gives it; pictures are the artwork at the given paths (decoration/artwork/Artwork.h).
// A null `geometry` leaves the place to the window's own layout.

// A plain panel, filled with `background` where one is given.
QWidget* MakePanel(QWidget* parent, const char* name, const QRect& geometry,
                   std::optional<QColor> background = std::nullopt);

// A picture control, stretched to its size, with optional hover and pressed faces.
TPicture* MakePicture(QWidget* parent, const char* name, const QRect& geometry, const char* normal,
                      const char* hover = nullptr, const char* pressed = nullptr);

// A picture that serves as a push button: hover and pressed faces, the hand cursor, and the
// keyboard and screen-reader button of TPicture::SetPushButton, called by UTF-8 `caption`.
TPicture* MakePictureButton(QWidget* parent, const char* name, const QRect& geometry,
                            const char* caption, const char* normal, const char* hover,
                            const char* pressed = nullptr);

// A label of UTF-8 `text` in the window font of `pixelSize` pixels, in `color` where one is given.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                  int pixelSize, std::optional<QColor> color = std::nullopt);

// A window's title in white on its title band, 15 pixels high. Presses go through it to the band
// beneath, which drags the window. An empty size in `geometry`: the size of the text.
QLabel* MakeTitleText(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                      bool bold);

// A title-bar glyph (minimise, close): an image button with a normal and a hover face and the
// hand cursor, at the size of its face at the right edge of `parent`. Screen readers call it
// "最小化" or "关闭" after its face.
TPNGImageButtonEx* MakeTitleGlyph(QWidget* parent, const char* name, const char* normal,
                                  const char* hover);

} // namespace corvina
