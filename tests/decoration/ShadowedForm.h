#pragma once

#include "decoration/f_ShadowFrame.h"

#include <QMouseEvent>
#include <QWidget>

namespace corvina {

// Paints a window's background in one colour.
inline void FillBackground(QWidget& w, const QColor& colour) {
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, colour);
    w.setPalette(pal);
}

// A borderless white window that uses its shadow the way the program's windows do, and counts
// the events that reach it.
class TShadowedForm : public QWidget {
public:
    TShadowedForm() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(300, 200, 620, 416);
        FillBackground(*this, Qt::white);
        FShadow = new TFormShadow(this);
        FShadow->SetOwnerForm(this);
    }
    TFormShadow* FShadow;
    int Moves = 0, Resizes = 0, Shows = 0, Hides = 0;

protected:
    void showEvent(QShowEvent*) override {
        ++Shows;
        FShadow->SetActive(true);
    }
    void hideEvent(QHideEvent*) override { ++Hides; }
    void moveEvent(QMoveEvent*) override { ++Moves; }
    void resizeEvent(QResizeEvent*) override { ++Resizes; }
};

// A light grey borderless window covering `area`, to see the shadow on; counts the clicks it gets.
class TBackdrop : public QWidget {
public:
    explicit TBackdrop(const QRect& area) : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(area);
        FillBackground(*this, QColor(0xC8, 0xD0, 0xD8));
    }
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

} // namespace corvina
