// Resumable file download:
//  1. sizes and positions are 64-bit everywhere;
//  2. a range request answered with 200 starts the temporary file over from byte 0 in the same
//     call; a 206 whose Content-Range does not start at ResumePos fails with the size-mismatch
//     text and leaves the temporary file as it was;
//  3. a failed final rename gives -1 with "重命名[<temp>]文件失败:<error>" and keeps the
//     temporary file.

#include "platform/IniFile.h"
#include "platform/TickCount.h"
#include "platform/inet/InetRequest.h"
#include "public/DateTime.h"
#include "public/HttpClientImpl.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "Exists" means any directory entry, a folder included (attributes readable).
bool FileExists(const std::string& Name) {
    struct stat st {};
    return ::stat(Name.c_str(), &st) == 0;
}

std::int64_t FileSize(const std::string& Name) {
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return static_cast<std::int64_t>(st.st_size);
}

// The file's last-write time as a date-time value (UTC); 0 when unreadable.
double FileDateTime(const std::string& Name) {
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0) {
        return 0;
    }
    return corvina::DateTimeFromUnix(static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                     st.st_mtim.tv_nsec);
}

// "bytes START-END/TOTAL" → START.
bool ContentRangeStart(const std::string& Value, std::int64_t& Start) {
    std::size_t i = 0;
    while (i < Value.size() && Value[i] == ' ') {
        ++i;
    }
    if (Value.compare(i, 5, "bytes") != 0) {
        return false;
    }
    i += 5;
    while (i < Value.size() && (Value[i] == ' ' || Value[i] == '=')) {
        ++i;
    }
    if (i >= Value.size() || Value[i] < '0' || Value[i] > '9') {
        return false;
    }
    std::int64_t n = 0;
    while (i < Value.size() && Value[i] >= '0' && Value[i] <= '9') {
        if (n > (INT64_MAX - 9) / 10) {
            return false;
        }
        n = n * 10 + (Value[i] - '0');
        ++i;
    }
    if (i >= Value.size() || Value[i] != '-') {
        return false;
    }
    Start = n;
    return true;
}

// Rounded to the nearest integer, halves to even.
std::int64_t RoundEven(double X) {
    return static_cast<std::int64_t>(std::nearbyint(X));
}

const char* const SizeMismatch = "下载文件与服务器上记录的大小不一致，请重试!";

} // namespace

std::int32_t THttpClient::Download(const std::string& Url, const std::string& FileName,
                                   const TDownloadProgressEvent& OnProgress, std::int32_t Tag,
                                   const IHttpHeadersPtr& Headers) {
    std::int32_t Result = DOWNLOAD_FAILED;
    bool cancel = false;
    // Working copies: the pre-download hook may change them.
    std::string fileName = FileName;
    std::int32_t tag = Tag;
    IHttpHeadersPtr headers = Headers;

    auto notify = [&](TDownloadStatus Status, std::int64_t Position, std::int64_t Total,
                      const std::string& Message, std::int64_t RemainingTime, std::int64_t Speed) {
        NotifyProgress(OnProgress, Result, Status, cancel, tag, Position, Total, Message,
                       RemainingTime, Speed);
        return cancel;
    };
    auto fail = [&](const std::string& Message) { notify(dsFail, 0, 0, Message, 0, 0); };

    // 1.
    if (fileName.empty()) {
        fail("下载保存路径为空！");
        return DOWNLOAD_FAILED;
    }

    std::string tempName;
    std::string infoName;
    std::shared_ptr<inet::TInternet> internet;
    std::shared_ptr<inet::TConnection> connection;
    std::unique_ptr<inet::TRequest> headRequest;
    std::unique_ptr<inet::TRequest> getRequest;
    TFileStream tempFile;
    std::vector<char> buffer;
    bool begun = false;
    bool completeInTemp = false;
    std::int64_t ContentLength = 0;
    std::int64_t ResumePos = 0;
    std::int64_t Received = 0;
    double LastModified = 0;
    bool ResumeFlag = false;

    auto body = [&]() {
        // 2.
        tempName = GetTempDownloadName(fileName);
        infoName = GetInfoFileName(tempName);
        const std::size_t slash = tempName.rfind('/');
        if (slash == std::string::npos) {
            throw std::runtime_error("Unable to create directory");
        }
        {
            std::error_code ec; // not examined: it shows when the temporary file is created
            std::filesystem::create_directories(tempName.substr(0, slash + 1), ec);
        }
        // 3.
        const std::int32_t attempts = FSendAttempts;
        // 4.
        const bool cancelAtBegin = notify(dsBegin, 0, 0, "", 0, 0);
        begun = true;
        // 5.
        std::string objectPath = EncodeNonAsciiUrl(Url);
        std::string errorText;
        bool isHttps = false;
        if (!_CreateInternetConnect(objectPath, internet, connection, errorText, isHttps)) {
            fail(errorText);
            return;
        }
        // 6.
        if (cancelAtBegin) {
            return;
        }
        inet::TLastError error;
        if (FResume) {
            // 7. The probe.
            headRequest = inet::TRequest::Open(connection, "HEAD", objectPath, isHttps, error);
            if (!headRequest || !_SendRequest(headRequest.get(), attempts, nullptr)) {
                const inet::TLastError& last = headRequest ? headRequest->LastError() : error;
                fail(last.Code != 0 ? "获取下载包信息失败:" + last.Message
                                    : std::string("获取下载包信息失败!"));
                return;
            }
            // 8.
            _QueryContentInfo(headRequest.get(), ContentLength, LastModified);
            // 9.
            if (ContentLength > FMaxFileSize) {
                fail("超过下载文件大小限制！");
                return;
            }
            // 10.
            if (FileExists(fileName) && FileSize(fileName) == ContentLength &&
                FileDateTime(fileName) == LastModified) {
                Result = DOWNLOAD_COMPLETE;
                return;
            }
            // 11.
            headRequest.reset();
            // 12. The hook.
            bool handled = false;
            if (FOnBeforeDownload) {
                std::string hookPath = objectPath;
                FOnBeforeDownload(*this, hookPath, fileName, tag, "GET", headers, ResumePos,
                                  ContentLength, ResumeFlag, handled);
                if (handled) {
                    objectPath = hookPath;
                }
            }
            // 13, 14. The resume decision.
            if (!handled && ContentLength != 0 && FileExists(tempName)) {
                bool valid = false;
                if (FileExists(infoName)) {
                    valid = platform::ReadProfileString(infoName, "server", "ContentLen", "0") ==
                            std::to_string(ContentLength);
                    if (valid && LastModified != 0) {
                        valid =
                            platform::ReadProfileString(infoName, "server", "LastModified", "") ==
                            corvina::FormatDateTime(LastModified);
                    }
                }
                if (valid) {
                    ResumePos = FileSize(tempName);
                    if (ResumePos == ContentLength) {
                        Result = DOWNLOAD_COMPLETE;
                        completeInTemp = true;
                        return;
                    }
                    ResumeFlag = ResumePos < ContentLength;
                    if (!ResumeFlag) {
                        ResumePos = 0; // the larger file is discarded below
                    }
                }
            }
            // 15. The side file.
            platform::WriteProfileString(infoName, "server", "ContentLen",
                                         std::to_string(ContentLength));
            platform::WriteProfileString(infoName, "server", "LastModified",
                                         corvina::FormatDateTime(LastModified));
            // 16.
            if (!ResumeFlag && FileExists(tempName)) {
                ::unlink(tempName.c_str());
            }
        } else {
            ResumePos = 0;
            if (FileExists(infoName)) {
                ::unlink(infoName.c_str());
            }
        }

        // 17. The request.
        getRequest = inet::TRequest::Open(connection, "GET", objectPath, isHttps, error);
        if (!_AddRequestHeaders(getRequest.get(), headers, ResumeFlag, ResumePos)) {
            fail("组织请求头失败！");
            return;
        }
        // 18.
        if (!_SendRequest(getRequest.get(), attempts, nullptr)) {
            if (FLastError.empty()) {
                const inet::TLastError& last = getRequest->LastError();
                FLastError = last.Code != 0 ? "发送下载请求失败:" + last.Message
                                            : std::string("发送下载请求失败!");
            }
            fail(FLastError);
            return;
        }
        // The answer to a range request must continue where the temporary file ends.
        if (ResumeFlag && ResumePos > 0) {
            int status = 0;
            getRequest->QueryStatusCode(status);
            if (status == 206) {
                std::string range;
                std::int64_t start = -1;
                if (!getRequest->QueryHeader("Content-Range", range) ||
                    !ContentRangeStart(range, start) || start != ResumePos) {
                    fail(SizeMismatch);
                    return;
                }
            } else {
                // The server ignored the range and sends the whole body: start over from 0.
                ResumeFlag = false;
                ResumePos = 0;
            }
        }

        // 19, 20, 21. The temporary file.
        int openError = 0;
        if (ResumeFlag) {
            openError = tempFile.Open(tempName, TFileStream::fmOpenOrCreate);
            if (openError == 0) {
                openError = tempFile.Seek(0, soEnd, nullptr);
            }
        } else {
            _QueryContentInfo(getRequest.get(), ContentLength, LastModified);
            if (FileExists(fileName)) {
                if (ContentLength > 0 && FileSize(fileName) == ContentLength &&
                    FileDateTime(fileName) == LastModified) {
                    Result = DOWNLOAD_COMPLETE;
                    return;
                }
                ::unlink(tempName.c_str());
            }
            openError = tempFile.Open(tempName, TFileStream::fmCreate);
        }
        if (openError != 0 || !tempFile.IsOpen()) {
            tempFile.Close();
            fail(openError != 0 ? std::string("创建下载文件失败:") + std::strerror(openError)
                                : std::string("创建下载文件失败!"));
            return;
        }
        // 22.
        try {
            buffer.resize(static_cast<std::size_t>(FBufferSize));
        } catch (const std::bad_alloc&) {
            fail(std::string("创建缓冲区失败:") + std::strerror(ENOMEM));
            return;
        }

        // 23. The transfer.
        Received = 0;
        std::int64_t sampleBytes = 0;
        std::uint64_t sampleStart = 0;
        std::int64_t remaining = 0;
        std::int64_t speed = 0;
        if (notify(dsProgress, ResumePos, ContentLength, "", 0, 0)) {
            Result = DOWNLOAD_STOPPED;
            return;
        }
        // 24.
        for (;;) {
            if (sampleStart == 0) {
                sampleStart = platform::TickCount() | 1; // never 0 while a sample runs
            }
            std::size_t got = 0;
            if (!getRequest->Read(buffer.data(), buffer.size(), got)) {
                const inet::TLastError& last = getRequest->LastError();
                fail(last.Code != 0 ? "从网络读取文件失败:" + last.Message
                                    : std::string("从网络读取文件失败!"));
                return;
            }
            if (got == 0) {
                break;
            }
            Received += static_cast<std::int64_t>(got);
            std::size_t written = 0;
            const int writeError = tempFile.Write(buffer.data(), got, written);
            if (writeError != 0) {
                fail(std::string("写文件失败:") + std::strerror(writeError));
                return;
            }
            sampleBytes += static_cast<std::int64_t>(got);
            const auto elapsed = static_cast<std::int64_t>(platform::TickCount() - sampleStart);
            if (elapsed >= 1000) {
                const std::int64_t position = ResumePos + Received;
                if (ContentLength > 0 && position <= ContentLength) {
                    remaining =
                        RoundEven(static_cast<double>(ContentLength - position) /
                                  static_cast<double>(sampleBytes) * static_cast<double>(elapsed));
                } else {
                    remaining = -1;
                }
                speed = RoundEven(static_cast<double>(sampleBytes) / static_cast<double>(elapsed) *
                                  1000.0);
                sampleBytes = 0;
                sampleStart = 0;
            }
            if (elapsed > 500) {
                if (notify(dsProgress, ResumePos + Received, ContentLength, "", remaining, speed)) {
                    Result = DOWNLOAD_STOPPED;
                    return;
                }
            }
        }
        // 25.
        notify(dsProgress, ResumePos + Received, ContentLength, "", remaining, speed);
        // 26.
        std::int64_t tempSize = 0;
        tempFile.Stat(tempSize);
        if (ContentLength != 0 && tempSize != ContentLength) {
            fail(SizeMismatch);
            return;
        }
        // 27.
        Result = DOWNLOAD_COMPLETE;
        completeInTemp = true;
        if (FileExists(infoName)) {
            ::unlink(infoName.c_str());
        }
    };

    // Finishing, on every path after step 4 (28 to 32).
    auto finish = [&]() {
        std::vector<char>().swap(buffer);
        if (tempFile.IsOpen()) {
            if (Result == DOWNLOAD_COMPLETE && LastModified != 0 &&
                corvina::YearOf(LastModified) >= 1601) {
                const std::int64_t seconds = corvina::UnixFromDateTime(LastModified);
                struct timespec times[2];
                times[0].tv_sec = 0;
                times[0].tv_nsec = UTIME_OMIT;
                times[1].tv_sec = static_cast<time_t>(seconds);
                times[1].tv_nsec = 0;
                ::futimens(tempFile.Handle(), times);
            }
            tempFile.Close();
        }
        getRequest.reset();
        headRequest.reset();
        if (Result == DOWNLOAD_COMPLETE && completeInTemp && FileExists(tempName)) {
            if (FileExists(fileName) && ::unlink(fileName.c_str()) != 0) {
                const int e = errno;
                Result = DOWNLOAD_FAILED;
                fail("删除[" + fileName + "]文件失败:" + std::strerror(e));
            }
            if (Result == DOWNLOAD_COMPLETE &&
                std::rename(tempName.c_str(), fileName.c_str()) != 0) {
                // A failed rename is a failure; the temporary file stays for a later call.
                const int e = errno;
                Result = DOWNLOAD_FAILED;
                fail("重命名[" + tempName + "]文件失败:" + std::strerror(e));
            }
        }
        if (begun) {
            notify(dsEnd, ResumePos + Received, ContentLength, "", 0, 0);
        }
        connection.reset();
        internet.reset();
    };

    std::string unexpected;
    bool hadUnexpected = false;
    try {
        body();
    } catch (const std::exception& e) {
        hadUnexpected = true;
        unexpected = e.what();
    } catch (...) {
        hadUnexpected = true;
        unexpected = "unknown error";
    }
    try {
        finish();
    } catch (const std::exception& e) {
        if (!hadUnexpected) {
            hadUnexpected = true;
            unexpected = e.what();
        }
    } catch (...) {
        if (!hadUnexpected) {
            hadUnexpected = true;
            unexpected = "unknown error";
        }
    }
    // Whatever happened, every handle is released before the call returns.
    tempFile.Close();
    getRequest.reset();
    headRequest.reset();
    connection.reset();
    internet.reset();
    if (hadUnexpected) {
        try {
            notify(dsError, 0, 0, unexpected, 0, 0);
        } catch (...) {
        }
    }
    return Result;
}
