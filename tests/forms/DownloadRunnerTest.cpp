// The hand-over of progress reports from the download's worker thread to the window's thread.
#include "forms/DownloadRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace corvina {

namespace {

THttpDownloadInfo Report(TDownloadStatus status, std::int64_t position) {
    THttpDownloadInfo info;
    info.Status = status;
    info.Position = position;
    info.Total = 10;
    return info;
}

// Sends `reports` in turn, records each Cancel answer, and stops at the first that is true.
struct ScriptedJob {
    std::vector<THttpDownloadInfo> reports;
    std::vector<bool> answers;
    std::atomic<int> sent{0};

    std::int32_t operator()(const TDownloadProgressEvent& onProgress) {
        for (const THttpDownloadInfo& info : reports) {
            bool cancel = false;
            onProgress(info, cancel);
            ++sent;
            answers.push_back(cancel);
            if (cancel) {
                return DOWNLOAD_STOPPED;
            }
        }
        return DOWNLOAD_COMPLETE;
    }
};

TEST(DownloadRunner, ReportsArriveInOrderOnTheOwnerThreadAndTheirAnswersGoBack) {
    struct Seen {
        TDownloadStatus status;
        std::int64_t position;
        bool onOwnerThread;
    };
    std::vector<Seen> seen;
    TDownloadRunner runner([&](const THttpDownloadInfo& info, bool& cancel) {
        seen.push_back({info.Status, info.Position, QThread::currentThread() == qApp->thread()});
        cancel = info.Position == 3 && info.Status == dsProgress;
    });
    ScriptedJob job;
    job.reports = {Report(dsBegin, 0),    Report(dsProgress, 1), Report(dsProgress, 2),
                   Report(dsProgress, 3), Report(dsProgress, 4), Report(dsEnd, 4)};
    const std::int32_t result = runner.Run([&](const TDownloadProgressEvent& e) { return job(e); });

    EXPECT_EQ(result, DOWNLOAD_STOPPED);
    EXPECT_FALSE(runner.Running());
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].status, job.reports[i].Status) << i;
        EXPECT_EQ(seen[i].position, job.reports[i].Position) << i;
        EXPECT_TRUE(seen[i].onOwnerThread) << i;
    }
    EXPECT_EQ(job.answers, (std::vector<bool>{false, false, false, true}));
}

// The owner's events keep running while the worker is busy between reports.
TEST(DownloadRunner, OwnerHandlesEventsWhileTheWorkerIsBusy) {
    std::atomic<bool> workerBusy{false};
    int ticksWhileBusy = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksWhileBusy += workerBusy ? 1 : 0; });
    timer.start(5);
    TDownloadRunner runner([](const THttpDownloadInfo&, bool&) {});
    runner.Run([&](const TDownloadProgressEvent& onProgress) {
        workerBusy = true;
        // Busy until the owner has shown it is alive, or long past any reasonable wait.
        for (int i = 0; i < 1000 && ticksWhileBusy < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        workerBusy = false;
        bool cancel = false;
        onProgress(Report(dsEnd, 0), cancel);
        return DOWNLOAD_COMPLETE;
    });
    EXPECT_GE(ticksWhileBusy, 3);
}

// A question asked during a download (the close question) runs an event loop of its own: the
// reports go on being answered meanwhile, and the run ends only after the question has closed.
TEST(DownloadRunner, ReportsFlowWhileAQuestionIsOpenAndTheEndWaitsForIt) {
    int received = 0;
    TDownloadRunner runner([&](const THttpDownloadInfo&, bool&) { ++received; });
    ScriptedJob job;
    job.reports = {Report(dsProgress, 1), Report(dsProgress, 2), Report(dsEnd, 2)};
    int receivedWhileAsking = -1;
    bool runEndedWhileAsking = true;
    std::atomic<bool> jobEnded{false};
    std::atomic<bool> asking{false};
    QTimer::singleShot(0, [&] {
        QEventLoop question; // as a modal dialog's
        asking = true;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (job.sent == 3) {
                question.quit();
            }
        });
        poll.start(10);
        QTimer::singleShot(5000, &question, &QEventLoop::quit);
        question.exec();
        receivedWhileAsking = received;
        runEndedWhileAsking = !runner.Running();
    });
    const std::int32_t result = runner.Run([&](const TDownloadProgressEvent& e) {
        // The reports begin once the question is open.
        while (!asking) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::int32_t r = job(e);
        jobEnded = true;
        return r;
    });
    EXPECT_EQ(receivedWhileAsking, 3);
    EXPECT_FALSE(runEndedWhileAsking);
    EXPECT_TRUE(jobEnded);
    EXPECT_EQ(result, DOWNLOAD_COMPLETE);
}

// Quitting the application ends every event loop at once; the runner still waits for its worker
// and hands over the reports that come meanwhile.
TEST(DownloadRunner, ApplicationQuittingDoesNotCutTheRunShort) {
    int received = 0;
    std::int32_t result = DOWNLOAD_FAILED;
    TDownloadRunner runner([&](const THttpDownloadInfo&, bool&) { ++received; });
    // Run inside the application's own loop, as in the program; leaving that loop also clears
    // the quitting state for the tests that follow.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        result = runner.Run([](const TDownloadProgressEvent& onProgress) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 0; i < 3; ++i) {
                bool cancel = false;
                onProgress(Report(dsProgress, i), cancel);
            }
            return DOWNLOAD_COMPLETE;
        });
    });
    QCoreApplication::exec();
    EXPECT_EQ(result, DOWNLOAD_COMPLETE);
    EXPECT_EQ(received, 3);
}

} // namespace

} // namespace corvina
