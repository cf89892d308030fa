#pragma once

#include "decoration/artwork/ArtworkPreload.h"

#include <thread>

namespace corvina {

// Work that the main window's first frame waits for, done on a worker thread from the program's
// start while the main thread builds the application object: the pictures of the start page are
// decoded, then the font configuration is loaded. Make it before the application object and keep
// it until the event loop has ended.
class TMainWindowWarmup {
public:
    TMainWindowWarmup();
    ~TMainWindowWarmup();
    TMainWindowWarmup(const TMainWindowWarmup&) = delete;
    TMainWindowWarmup& operator=(const TMainWindowWarmup&) = delete;

private:
    decoration::TArtworkPreload FPictures;
    std::jthread FWorker; // declared last: joined before the pictures go
};

} // namespace corvina
