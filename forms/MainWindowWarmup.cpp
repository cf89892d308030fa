#include "forms/MainWindowWarmup.h"

#include "decoration/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace corvina {

TMainWindowWarmup::TMainWindowWarmup()
    : FFontConfiguration(
          std::async(std::launch::async, decoration::LoadFontConfiguration).share()) {}

TMainWindowWarmup::~TMainWindowWarmup() = default;

std::jthread TMainWindowWarmup::FillFontDatabase() const {
    return std::jthread([configuration = FFontConfiguration] {
        // Qt would load the configuration itself, a second time beside the worker's.
        configuration.wait();
        (void)QFontDatabase::families(); // the first call fills the database
    });
}

} // namespace corvina
