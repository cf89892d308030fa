#include "decoration/Fonts.h"
#include "forms/MainServices.h"
#include "forms/f_Main.h"
#include "platform/ShowChannel.h"
#include "platform/SingleInstance.h"
#include "platform/desktop/SystemProxy.h"
#include "platform/gui/TopLevelPlacement.h"
#include "public/face/HttpClientIntf.h"
#include "shell/StartupError.h"
#include "shell/WindowIcon.h"
#include "shell/f_GlobalVar.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

namespace corvina {

namespace {

// The program takes no arguments: a non-empty first one ends it at once. An empty one ("")
// counts as none. Read before Qt sees the command line, which would claim options such as
// -platform and would need a display.
bool HasFirstArgument(int argc, char** argv) {
    return argc > 1 && argv[1][0] != '\0';
}

constexpr int IconDelayMs = 300;

// A later copy's request shows the window, brought to the front, before that copy ends.
void ShowOnRequest(platform::TShowChannel& channel, QWidget& window) {
    if (channel.Fd() < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(channel.Fd(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&channel, &window] {
        if (channel.TakeRequests()) {
            window.showNormal();
            window.raise();
            window.activateWindow();
        }
    });
}

int RunProgram(int argc, char** argv) {
    if (HasFirstArgument(argc, argv)) {
        return 0;
    }
    // Held for the life of the process; the kernel drops the lock with it.
    static platform::TSingleInstance instance("Ravelin_KX");
    if (instance.AlreadyExists()) {
        platform::SendShowRequest(instance.ChannelPath());
        return 0;
    }
    if (instance.LockFile().empty()) {
        std::cerr << "corvina: no private folder for the single-instance lock; "
                     "a second copy will not be refused\n";
    }
    platform::gui::PreferPlaceableWindowSystem();
    platform::gui::UseWholeScaleFactors();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvina"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvina"));
    // Decoding the icons is no work for the first frame.
    QTimer::singleShot(IconDelayMs, &app, [] { QApplication::setWindowIcon(ProgramIcon()); });
    decoration::InstallFontSubstitutes();
    // Outlives the window, whose notifier watches it.
    platform::TShowChannel channel(instance.LockFile().empty() ? std::string()
                                                               : instance.ChannelPath());
    // The windows get the process-wide logger and client from here; they reach no globals.
    auto writeLog = [](const std::string& text, int level) { GLogger->WriteLog(text, level); };
    auto mainForm = std::make_unique<Tfrm_Main>(CreateSystemServices(writeLog, GetHttpClient()),
                                                DefaultDownloadLines());
    mainForm->show();
    ShowOnRequest(channel, *mainForm);
    return QApplication::exec();
}

} // namespace

int RunMain(int argc, char** argv) {
    std::unique_ptr<TGlobalServices> services;
    try {
        services = std::make_unique<TGlobalServices>();
    } catch (const std::exception& e) {
        ReportStartupError(argc, argv, e.what());
        return 1;
    }
    const int code = RunProgram(argc, argv);
    // Qt's proxy thread, still waiting for a proxy script that never came, would hold the exit.
    if (platform::desktop::ProxyQuestionsOutstanding()) {
        services.reset();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
