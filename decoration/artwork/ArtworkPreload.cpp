#include "decoration/artwork/ArtworkPreload.h"

#include "decoration/artwork/Artwork.h"

#include <QHash>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace corvina {

namespace {

// What the live preload holds. Each listed picture is first waiting, then being decoded (at most
// one at a time), then ready until taken.
struct TPreloadState {
    std::mutex Lock;
    std::condition_variable Decoded;
    std::deque<QString> Waiting;
    QString Busy;
    QHash<QString, QImage> Ready;
};

TPreloadState& State() {
    static TPreloadState state;
    return state;
}

} // namespace

decoration::TArtworkPreload::TArtworkPreload(const std::vector<const char*>& paths) {
    InitArtwork();
    TPreloadState& state = State();
    const std::lock_guard<std::mutex> guard(state.Lock);
    for (const char* path : paths) {
        state.Waiting.push_back(QString::fromLatin1(path));
    }
}

decoration::TArtworkPreload::~TArtworkPreload() {
    TPreloadState& state = State();
    std::unique_lock<std::mutex> guard(state.Lock);
    state.Waiting.clear();
    state.Decoded.wait(guard, [&] { return state.Busy.isEmpty(); });
    state.Ready.clear();
}

void decoration::TArtworkPreload::DecodeAll() {
    TPreloadState& state = State();
    std::unique_lock<std::mutex> guard(state.Lock);
    while (!state.Waiting.empty()) {
        const QString path = state.Waiting.front();
        state.Waiting.pop_front();
        state.Busy = path;
        guard.unlock();
        QImage picture = DecodeArtwork(path);
        guard.lock();
        state.Busy.clear();
        state.Ready.insert(path, std::move(picture));
        state.Decoded.notify_all();
    }
}

QImage decoration::TakePreloadedArtwork(const QString& path) {
    TPreloadState& state = State();
    std::unique_lock<std::mutex> guard(state.Lock);
    if (std::erase(state.Waiting, path) > 0) {
        return {}; // not begun: decoding it here is quicker than waiting for its turn
    }
    state.Decoded.wait(guard, [&] { return state.Busy != path; });
    return state.Ready.take(path);
}

} // namespace corvina
