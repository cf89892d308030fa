#pragma once

#include <QWidget>

// The program's main window.
class Tfrm_Main : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
};
