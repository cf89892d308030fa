// Start to the first painted frame: from the entry of main to the first time the window's
// picture has been painted and handed to the window system, for the program's main window and
// for a bare window of the same size. One window per process; run it many times (run.sh does).
// usage: first_frame_bench main|bare
#include "decoration/Fonts.h"
#include "forms/MainServices.h"
#include "forms/f_Main.h"
#include "public/face/HttpClientIntf.h"
#include "shell/f_GlobalVar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <memory>

namespace corvina {

namespace {

// Reports the time when the event loop comes back after the window's first expose: by then its
// picture has been painted and flushed.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(const QElapsedTimer& clock) : FClock(clock) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !FSeen) {
            FSeen = true;
            QTimer::singleShot(0, [this] {
                std::printf("%.1f\n", static_cast<double>(FClock.nsecsElapsed()) / 1e6);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const QElapsedTimer& FClock;
    bool FSeen = false;
};

} // namespace

int RunMain(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    QApplication app(argc, argv);
    decoration::InstallFontSubstitutes();
    std::unique_ptr<TGlobalServices> services; // the program's start: the log folder, GLogger
    std::unique_ptr<QWidget> window;
    if (bare) {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->setGeometry(428, 161, 620, 416);
    } else {
        services = std::make_unique<TGlobalServices>();
        auto writeLog = [](const std::string& text, int level) { GLogger->WriteLog(text, level); };
        window = std::make_unique<Tfrm_Main>(CreateSystemServices(writeLog, GetHttpClient()),
                                             DefaultDownloadLines());
    }
    FirstFrame probe(clock);
    window->winId(); // the native window exists: its events can be watched
    window->windowHandle()->installEventFilter(&probe);
    window->show();
    return QApplication::exec();
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
