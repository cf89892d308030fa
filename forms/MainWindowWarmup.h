#pragma once

#include <future>
#include <thread>

namespace corvina {

// The font work that the main window's first text waits for, done on worker threads while the
// main thread builds the application object and the window: the font configuration is loaded from
// the program's start, and Qt's font database is filled as soon as the application object exists.
// Make it before the application object.
class TMainWindowWarmup {
public:
    // Starts loading the font configuration.
    TMainWindowWarmup();
    // Waits for that loading, if it still runs.
    ~TMainWindowWarmup();
    TMainWindowWarmup(const TMainWindowWarmup&) = delete;
    TMainWindowWarmup& operator=(const TMainWindowWarmup&) = delete;

    // Fills Qt's font database on a worker once the configuration is loaded. Call it when the
    // application object exists. The returned thread waits for the worker when it goes: let it go
    // before the application object does.
    [[nodiscard]] std::jthread FillFontDatabase() const;

private:
    std::shared_future<void> FFontConfiguration;
};

} // namespace corvina
