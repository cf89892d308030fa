#pragma once

// Pictures decoded ahead of the window that shows them, on a worker thread that starts with the
// program, while the main thread is still building the application object.

#include <QImage>
#include <QString>
#include <vector>

namespace corvina {

namespace decoration {

class TArtworkPreload {
public:
    // Lists the pictures at `paths` (artwork paths at 1x) as coming: from now on LoadArtwork takes
    // them from here. One preload at a time; make it and let it go on the main thread.
    explicit TArtworkPreload(const std::vector<const char*>& paths);
    // Pictures not taken by then are dropped; LoadArtwork decodes them itself again.
    ~TArtworkPreload();
    TArtworkPreload(const TArtworkPreload&) = delete;
    TArtworkPreload& operator=(const TArtworkPreload&) = delete;

    // Decodes the listed pictures in their order on the calling thread, which may be any. A
    // picture asked for before its turn is left to the one who asked.
    void DecodeAll();
};

// The picture that the live preload lists for `path`: waits while it is being decoded. Null when
// it is not listed (any longer), and then the caller decodes it; each picture is given out once.
QImage TakePreloadedArtwork(const QString& path);

} // namespace decoration

} // namespace corvina
