#pragma once

// A shown top-level window with a known background and real mouse input through Qt Test.

#include "decoration/f_BrelImageButton.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace corvina {

// The colour behind every button in these tests.
inline const QColor Background(0, 0, 255);

class ButtonWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window's pixels, the button area included.
    QImage Snapshot();
    QRgb PixelOf(const QWidget* button, int x, int y);

    // Real events delivered to the window, positions in the button's coordinates.
    void MoveTo(const QWidget* button, QPoint at);
    void MoveAway(); // to a point of the window outside every button
    void Press(const QWidget* button, QPoint at = {2, 2}, Qt::MouseButton which = Qt::LeftButton);
    void Release(const QWidget* button, QPoint at = {2, 2}, Qt::MouseButton which = Qt::LeftButton);

    std::unique_ptr<QWidget> Window;
};

} // namespace corvina
