#include "forms/DownloadRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>

namespace corvina {

TDownloadRunner::TDownloadRunner(TReceiver receiver, QObject* parent)
    : QObject(parent), FReceiver(std::move(receiver)) {}

TDownloadRunner::~TDownloadRunner() = default;

std::int32_t TDownloadRunner::Run(const TJob& job) {
    FRunning = true;
    std::int32_t result = DOWNLOAD_FAILED;
    bool done = false;
    {
        std::jthread worker([&] {
            result =
                job([this](const THttpDownloadInfo& info, bool& cancel) { Report(info, cancel); });
            QMetaObject::invokeMethod(this, [&done] { done = true; });
        });
        // Not an event loop of its own: once the application is quitting, those return at once,
        // and this one must go on handling reports until its worker has ended.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    FRunning = false;
    return result;
}

void TDownloadRunner::Report(const THttpDownloadInfo& info, bool& cancel) {
    std::unique_lock lock(FMutex);
    FPendingInfo = &info;
    FPendingCancel = &cancel;
    QMetaObject::invokeMethod(this, &TDownloadRunner::Deliver, Qt::QueuedConnection);
    FAnswered.wait(lock, [this] { return FPendingInfo == nullptr; });
}

void TDownloadRunner::Deliver() {
    const THttpDownloadInfo* info = nullptr;
    bool* cancel = nullptr;
    {
        std::lock_guard lock(FMutex);
        info = FPendingInfo;
        cancel = FPendingCancel;
    }
    if (info == nullptr) {
        return;
    }
    // The worker waits, so its report and answer flag stay valid until the answer is given.
    FReceiver(*info, *cancel);
    {
        std::lock_guard lock(FMutex);
        FPendingInfo = nullptr;
        FPendingCancel = nullptr;
    }
    FAnswered.notify_one();
}

} // namespace corvina
