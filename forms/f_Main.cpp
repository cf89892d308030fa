#include "forms/f_Main.h"

Tfrm_Main::Tfrm_Main(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Corvina"));
    setFixedSize(620, 416);
    move(428, 161);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
