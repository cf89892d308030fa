#include "decoration/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// The dialogs need a QApplication; the tests run in it on the UI thread.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    return RUN_ALL_TESTS();
}
