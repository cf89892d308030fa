#pragma once

#include "decoration/f_ShadowFrame.h"

#include <QWidget>

// A borderless white window that uses its shadow the way the program's windows do, and counts
// the events that reach it.
class TShadowedForm : public QWidget {
public:
    TShadowedForm() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(300, 200, 620, 416);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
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
