#include "forms/WindowLook.h"

#include "decoration/Fonts.h"

#include <QPalette>
#include <QString>
#include <QWidget>

namespace corvina {

QFont WindowFont(int pixelSize, bool bold) {
    // Named by the family that stands in for "微软雅黑": a family that is not installed would cost
    // the first text drawn a search through the font configuration for a fallback.
    QFont font(QString::fromLatin1(decoration::StandInFontFamily));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(decoration::StandInFontHinting);
    return font;
}

void FillBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace corvina
