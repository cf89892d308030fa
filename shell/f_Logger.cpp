/*
 * Turns each message into one time-stamped line at the end of a log file, and into an entry of a
 * display control when there is one. WriteLog holds the lock throughout and reads the clock once,
 * so both places show the same moment; it mirrors first and opens the file afterwards. The
 * constructor settles the folder before any entry is written. The helpers split and format the
 * time and see to it that a line is written whole.
 */
#include "shell/f_Logger.h"

#include "platform/DataFolders.h"
#include "platform/ProgramPath.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvina {

namespace {

constexpr int DisplayLineLimit = 1000;

struct TLocalTime {
    std::tm tm{};
    int millis = 0;
};

TLocalTime ToLocal(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    auto sinceEpoch = at.time_since_epoch();
    auto secs = duration_cast<seconds>(sinceEpoch);
    // The cast to seconds cuts towards zero: -1500 ms gives -1 s and -500 ms, which the branch
    // below turns into -2 s and 500 ms.
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    if (millis < 0) { // times before the epoch round towards the earlier second
        secs -= seconds(1);
        millis += 1000;
    }
    TLocalTime result;
    std::time_t t = static_cast<std::time_t>(secs.count());
    // The reentrant form fills the caller's structure, not a static one shared between threads.
    localtime_r(&t, &result.tm);
    result.millis = static_cast<int>(millis);
    return result;
}

// "hh:nn:ss.zzz"
std::string FormatTime(const TLocalTime& lt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", lt.tm.tm_hour, lt.tm.tm_min, lt.tm.tm_sec,
                  lt.millis);
    return buf;
}

// "yyyy/mm/dd hh:nn:ss.zzz"
std::string FormatDateTime(const TLocalTime& lt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d ", lt.tm.tm_year + 1900, lt.tm.tm_mon + 1,
                  lt.tm.tm_mday);
    return buf + FormatTime(lt);
}

// Program file name without extension + "_yyyymmdd.log".
std::string DailyFileName(const TLocalTime& lt) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", lt.tm.tm_year + 1900, lt.tm.tm_mon + 1,
                  lt.tm.tm_mday);
    std::string stem = std::filesystem::path(platform::ProgramFileName()).stem().string();
    return stem + "_" + date + ".log";
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest. A call
        // interrupted by a signal wrote nothing and is repeated as it was.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write log");
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

TLogger::TLogger(TLogDisplay* container, const std::string& logDir, TClock clock)
    : FContainer(container), FClock(std::move(clock)) {
    FLogDir = platform::IsBlankText(logDir) ? platform::LogFolder() : logDir;
    std::error_code ec;
    if (!std::filesystem::is_directory(FLogDir, ec)) {
        std::filesystem::create_directories(FLogDir, ec);
        // The result of the creation is not looked at; only whether the folder exists now counts.
        // So a folder that another process made in the meantime is accepted.
        if (!std::filesystem::is_directory(FLogDir, ec)) {
            throw std::runtime_error("日志路径错误，日志类对象不能被创建");
        }
    }
}

TLogger::~TLogger() = default;

const char* TLogger::LevelPrefix(int level) {
    switch (level) {
    case 0:
        return "[Information] ";
    case 1:
        return "[Notice] ";
    case 2:
        return "[Warning] ";
    case 3:
        return "[Error] ";
    default:
        return "";
    }
}

void TLogger::WriteLog(const std::string& message, int level) {
    std::lock_guard<std::mutex> guard(FLock);
    auto now = FClock();
    // Comes before the level check because negative levels are for the display only. An
    // unsupported control throws here, before the file is touched.
    MirrorToDisplay(message, level, now);
    if (level < 0) {
        return;
    }

    TLocalTime local = ToLocal(now);
    if (FFileName.empty()) {
        FFileName = DailyFileName(local);
    }
    std::string path = FLogDir + FFileName;
    struct stat st {};
    bool existed = ::stat(path.c_str(), &st) == 0;

    FStream.Reset();
    // Only a file that was missing is created and truncated; an existing one keeps its earlier
    // entries, and the seek below moves behind them.
    int flags = existed ? O_WRONLY : (O_RDWR | O_CREAT | O_TRUNC);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "open log " + path);
    }
    FStream.Reset(fd);
    if (::lseek(fd, 0, SEEK_END) < 0) {
        throw std::system_error(errno, std::generic_category(), "seek log " + path);
    }

    // The message ends at its first NUL; the line still ends with CR LF so that the next entry
    // starts on a line of its own.
    std::string line = FormatTime(local) + " " + LevelPrefix(level) +
                       message.substr(0, message.find('\0')) + "\r\n";
    WriteAll(fd, line.data(), line.size());
}

void TLogger::MirrorToDisplay(const std::string& message, int level,
                              std::chrono::system_clock::time_point now) {
    if (FContainer == nullptr) {
        return;
    }
    std::string stamp = FormatDateTime(ToLocal(now));
    switch (FContainer->Kind()) {
    case TLogDisplay::TKind::TextLines: {
        int index = FContainer->AddLine(stamp + " " + message);
        FContainer->ScrollLineDown();
        // The control is emptied, the new line included, once the returned index reaches 1000. The
        // -1 of the base class's AddLine never gets there.
        if (index >= DisplayLineLimit) {
            FContainer->Clear();
        }
        break;
    }
    case TLogDisplay::TKind::ReportList: {
        // The level doubles as the image index: level 3 needs at least 4 images, otherwise the
        // item gets -1, no image.
        bool withImage = FContainer->HasImageList() && level <= FContainer->ImageCount() - 1;
        FContainer->AddItem(stamp, message, withImage ? level : -1);
        FContainer->ScrollLineDown();
        if (FContainer->Count() >= DisplayLineLimit) {
            FContainer->Clear();
        }
        break;
    }
    case TLogDisplay::TKind::Other:
        throw std::runtime_error("日志容器类型不支持:" + FContainer->ClassName());
    }
}

} // namespace corvina
