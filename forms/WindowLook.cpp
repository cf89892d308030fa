#include "forms/WindowLook.h"

#include <QPalette>
#include <QString>
#include <QWidget>

namespace corvina {

QFont WindowFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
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
