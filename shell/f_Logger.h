#pragma once

#include "platform/UniqueFd.h"
#include "shell/LogDisplay.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace corvina {

// Appends dated, levelled entries to a daily log file and can mirror them into a display control.
// Each entry reopens the file and writes straight through, so every entry is in the file when
// WriteLog returns, also if the process is killed right after.
class TLogger {
public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    // An empty (after trimming blanks and control characters) `logDir` means the program's log
    // folder (platform::LogFolder); anything else is used exactly as passed. The folder is created
    // when missing; when that fails, throws
    // std::runtime_error("日志路径错误，日志类对象不能被创建").
    TLogger(TLogDisplay* container, const std::string& logDir,
            TClock clock = &std::chrono::system_clock::now);
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Levels 0..3 get a prefix, 4 and above none, negative levels reach only the display control.
    // File errors propagate as std::system_error; an unsupported control as std::runtime_error.
    void WriteLog(const std::string& message, int level);

    const std::string& LogDir() const { return FLogDir; }
    const std::string& FileName() const { return FFileName; }

    static const char* LevelPrefix(int level);

private:
    void MirrorToDisplay(const std::string& message, int level,
                         std::chrono::system_clock::time_point now);

    std::mutex FLock;
    platform::TUniqueFd FStream;
    TLogDisplay* FContainer;
    std::string FLogDir;
    std::string FFileName;
    TClock FClock;
};

} // namespace corvina
