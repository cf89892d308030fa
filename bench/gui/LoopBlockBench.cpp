// The longest time the main window's event loop is blocked while it downloads a package from a
// corvina-mirror on loopback: once straight through, once with the mirror frozen for 10 s in the
// middle (SIGSTOP, SIGCONT; the mirror then sends at 64 MiB/s). The loop is sampled by a 1 ms
// timer; the figure is the largest gap between two of its ticks while the download runs. With
// --desktop the window has the system's desktop services (whatever buses the environment names)
// instead of none and another window is the active one, so that the end is notified; only one
// download runs, at 16 MiB/s, and the loop is watched 2.5 s longer, while the last answers come.
// usage: loop_block_bench MIRROR [SIZE_MIB] [--desktop]
#include "decoration/Fonts.h"
#include "forms/DesktopServices.h"
#include "forms/DownloadLines.h"
#include "forms/MainServices.h"
#include "forms/f_Main.h"
#include "public/face/HttpClientIntf.h"
#include "shell/f_Logger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

namespace {

constexpr int Port = 47290;

// No dialogs: every question is answered yes, nothing is opened, the process stays. The desktop:
// the system's or none.
class QuietServices : public TMainServices {
public:
    QuietServices(TLogger& logger, IHttpClientPtr client, bool desktop)
        : FLogger(logger), FClient(std::move(client)), FDesktop(desktop) {}

    void WriteLog(const std::string& text, int level) override { FLogger.WriteLog(text, level); }
    IHttpClientPtr HttpClient() override { return FClient; }
    TMsgAnswer ShowMsgDlg(TMsgKind, const std::string&) override { return maOk; }
    TInfoChoice ShowInfoDlg(const char*) override { return icBack; }
    bool IsNetworkConnected() override { return true; }
    bool ShellOpen(const std::string&) override { return true; }
    void TerminateSelf() override {}
    std::string BrowseForFolder(QWidget*, const std::string&) override { return {}; }
    std::unique_ptr<TDesktopServices> CreateDesktop() override {
        return FDesktop ? CreateSystemDesktop() : std::make_unique<TQuietDesktop>();
    }

private:
    TLogger& FLogger;
    IHttpClientPtr FClient;
    bool FDesktop;
};

qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Largest gap between ticks of a 1 ms timer while it runs, and the processor time the window's
// thread spent within that gap (on a busy machine most of a long gap is spent waiting for a
// processor, not working).
class LoopProbe {
public:
    LoopProbe() {
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 cpu = ThreadCpuNs();
            if (FClock.isValid() && FClock.nsecsElapsed() > FLongestNs) {
                FLongestNs = FClock.nsecsElapsed();
                FLongestCpuNs = cpu - FCpuAtTick;
            }
            FClock.restart();
            FCpuAtTick = cpu;
        });
        FTimer.start(1);
    }
    double LongestMs() const { return static_cast<double>(FLongestNs) / 1e6; }
    double LongestCpuMs() const { return static_cast<double>(FLongestCpuNs) / 1e6; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLongestNs = 0;
    qint64 FLongestCpuNs = 0;
    qint64 FCpuAtTick = 0;
};

enum TRunKind : std::uint8_t {
    rkStraight,
    rkStall,
    rkDesktop,
};

const char* NameOf(TRunKind kind) {
    return kind == rkStall ? "10 s stall" : kind == rkDesktop ? "desktop" : "straight";
}

double Run(const std::string& mirror, int sizeMib, TRunKind kind,
           const std::filesystem::path& dir) {
    const bool stall = kind == rkStall;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    testing::TTempDir scratch;
    testing::TSpawnOptions options;
    options.PipeStdout = true;
    std::vector<std::string> args = {
        mirror,      "--package", std::to_string(sizeMib) + "M", "--path",
        PackagePath, "--port",    std::to_string(Port)};
    if (kind != rkStraight) {
        // Slow enough that the stall, or the answers of slow services, fall in the middle.
        const int rateMib = kind == rkStall ? 64 : 16;
        args.insert(args.end(), {"--rate", std::to_string(rateMib * 1024 * 1024)});
    }
    testing::TChildProcess server(args, options);
    // Another server on the port (one left behind by a killed run) would serve this run instead.
    const std::optional<std::string> ready = server.ReadLine(std::chrono::seconds(5));
    if (!ready || !ready->starts_with("listening on")) {
        std::fprintf(stderr, "loop_block_bench: the mirror did not start on port %d\n", Port);
        std::exit(1);
    }
    TLogger logger(nullptr, scratch.Path().string() + "/");
    Tfrm_Main window(std::make_unique<QuietServices>(logger, GetHttpClient(), kind == rkDesktop),
                     MakeDownloadLines("127.0.0.1:" + std::to_string(Port), "127.0.0.1:1"));
    window.show();
    window.labCustomClick(); // the save folder: the benchmark's own
    window.edtDir->setText(QString::fromStdString(dir.string() + "/"));
    window.edtDirExit();
    window.labBackClick();
    QWidget elsewhere; // the user looks at another window: the end is notified
    if (kind == rkDesktop) {
        elsewhere.show();
        elsewhere.activateWindow();
    }
    if (stall) {
        // Frozen once the download is under way; the client's 60 s idle bound is not reached.
        QTimer::singleShot(1000, [&] {
            server.Signal(SIGSTOP);
            QTimer::singleShot(10000, [&] { server.Signal(SIGCONT); });
        });
    }
    QElapsedTimer total;
    total.start();
    LoopProbe probe;
    window.btnDownloadNowClick();
    const qint64 tookMs = total.elapsed();
    if (kind == rkDesktop) {
        QEventLoop after;
        QTimer::singleShot(2500, &after, &QEventLoop::quit);
        after.exec();
    }
    const double longest = probe.LongestMs();
    std::printf("%-11s %5.1f s  finished %-3s  longest blocked %6.1f ms (working %5.1f ms of it)\n",
                NameOf(kind), static_cast<double>(tookMs) / 1000, window.Finished() ? "yes" : "no",
                longest, probe.LongestCpuMs());
    return longest;
}

} // namespace

int RunMain(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: loop_block_bench MIRROR [SIZE_MIB] [--desktop]\n");
        return 64;
    }
    const std::string mirror = argv[1];
    const int sizeMib = argc > 2 ? std::stoi(argv[2]) : 256;
    const bool desktop = argc > 3 && std::string(argv[3]) == "--desktop";
    QApplication app(argc, argv);
    decoration::InstallFontSubstitutes();
    testing::TTempDir dir;
    if (desktop) {
        Run(mirror, sizeMib, rkDesktop, dir.Path() / "save");
        return 0;
    }
    std::printf("main window, %d MiB from corvina-mirror on loopback\n", sizeMib);
    Run(mirror, sizeMib, rkStraight, dir.Path() / "save");
    Run(mirror, sizeMib, rkStall, dir.Path() / "save");
    return 0;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
