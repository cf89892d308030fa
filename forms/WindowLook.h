#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace corvina {

// The font of the windows: "微软雅黑" at a size in pixels, that is the CJK font standing in for it
// here, unhinted as that font asks.
QFont WindowFont(int pixelSize, bool bold = false);

// Makes `widget` paint its whole area in `color` before its children.
void FillBackground(QWidget* widget, const QColor& color);

} // namespace corvina
