#pragma once

#include "public/face/HttpClientIntf.h"

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace corvina {

// Runs a download on a worker thread while the calling thread keeps handling its events. Each
// progress report is handed to the receiver on the thread that owns the runner, one at a time and
// in the order the worker sent them; the worker waits for the receiver's Cancel answer before it
// goes on, so a report has the same meaning as if the download ran on the calling thread.
// Reports are answered in every event loop of that thread, a modal question's included: a
// question never halts the transfer, and only the end of the run waits for it.
class TDownloadRunner : public QObject {
    Q_OBJECT
public:
    using TReceiver = std::function<void(const THttpDownloadInfo& info, bool& cancel)>;
    // The download itself; it reports through the callback it is given, from the worker thread.
    using TJob = std::function<std::int32_t(const TDownloadProgressEvent& onProgress)>;

    explicit TDownloadRunner(TReceiver receiver, QObject* parent = nullptr);
    ~TDownloadRunner() override;
    TDownloadRunner(const TDownloadRunner&) = delete;
    TDownloadRunner& operator=(const TDownloadRunner&) = delete;

    // Returns the job's result once it has ended; events are handled meanwhile. Not reentrant.
    std::int32_t Run(const TJob& job);
    bool Running() const { return FRunning; }

private:
    void Report(const THttpDownloadInfo& info, bool& cancel); // worker thread
    void Deliver();                                           // owner thread

    TReceiver FReceiver;
    bool FRunning = false;
    std::mutex FMutex;
    std::condition_variable FAnswered;
    const THttpDownloadInfo* FPendingInfo = nullptr; // guarded by FMutex
    bool* FPendingCancel = nullptr;                  // guarded by FMutex
};

} // namespace corvina
