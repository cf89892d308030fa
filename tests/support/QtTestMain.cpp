// GoogleTest entry for tests that need a QApplication (widgets on Qt's offscreen platform).
#include "decoration/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace corvina {

int RunMain(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS(); // the names only: no display needed
    }
    QApplication app(argc, argv);
    decoration::InstallFontSubstitutes();
    return RUN_ALL_TESTS();
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
