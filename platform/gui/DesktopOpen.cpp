#include "platform/gui/DesktopOpen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QUrl>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ; // NOLINT(readability-identifier-naming): the C library's name

namespace corvina {

namespace platform::gui {

namespace {

constexpr std::chrono::milliseconds PollInterval{20};

// The opener's process id, or -1 when it could not be started. Its arguments go to it as they
// are: no shell sees them.
// A local file goes to the opener as a file URL, which every opener reads the same way.
std::string OpenerArgument(const std::string& fileOrUrl) {
    if (fileOrUrl.find("://") != std::string::npos) {
        return fileOrUrl;
    }
    return QUrl::fromLocalFile(QString::fromStdString(fileOrUrl))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

pid_t StartOpener(const std::string& fileOrUrl) {
    std::string program = "xdg-open";
    std::string argument = OpenerArgument(fileOrUrl);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

} // namespace

bool OpenWithDesktop(const std::string& fileOrUrl, std::chrono::milliseconds verdictTime) {
    const pid_t pid = StartOpener(fileOrUrl);
    if (pid < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + verdictTime;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return true; // it keeps the opened program in the foreground
        }
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        std::this_thread::sleep_for(PollInterval);
    }
}

} // namespace platform::gui

} // namespace corvina
