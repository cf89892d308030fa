// The files of a download call: the lock, the temporary file and its side file, what an
// earlier call left, and the last steps.

#include "public/engine/DownloadCore.h"
#include "public/engine/PublishFile.h"
#include "public/face/FailureTexts.h"
#include "public/request/DateTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina {

namespace {

bool RegularFileStat(const std::string& name, struct stat& st) {
    return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TFailure CreateFailure(int error, const std::string& name) {
    if (error == platform::ENotRegular) {
        return {TFailureKind::CreateFile, NotRegularFileText(name)};
    }
    return error != 0 ? FailureWith(TFailureKind::CreateFile, std::strerror(error))
                      : TFailure(TFailureKind::CreateFile);
}

TTempFileState TempFileState(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        return {};
    }
    return {true, S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

std::optional<TSideRecord> ReadRecord(const std::string& name) {
    TSideRecord record;
    if (!ReadSideFile(name, record)) {
        return std::nullopt;
    }
    return record;
}

} // namespace

// A second download of the same target would mix its writes into ours: it fails at once.
// Outside resume mode no side file is kept: an old one goes once the lock is held.
bool TDownloadCore::TakeLock() {
    const int rc = FLock.TryLock(FLockName);
    if (rc == EWOULDBLOCK) {
        return Fail({TFailureKind::FileInUse, FileInUseText(FFileName)});
    }
    if (rc != 0) {
        return Fail(CreateFailure(rc, FLockName));
    }
    if (!FSettings.Resume) {
        ::unlink(FInfoName.c_str());
    }
    return true;
}

bool TDownloadCore::TargetComplete(std::int64_t length, double lastModified) const {
    struct stat st {};
    return !FSettings.Redownload && RegularFileStat(FFileName, st) &&
           static_cast<std::int64_t>(st.st_size) == length &&
           DateTimeFromUnix(static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec) ==
               lastModified;
}

bool TDownloadCore::DecideResume(const TValidators& server, TResumeDecision& decision) {
    decision = {};
    if (!FSettings.Resume) {
        return true;
    }
    decision = corvina::DecideResume(ReadRecord(FInfoName), TempFileState(FTempName), server);
    return !decision.NotRegular || Fail(CreateFailure(platform::ENotRegular, FTempName));
}

void TDownloadCore::RemoveTempFile() {
    ::unlink(FTempName.c_str());
}

void TDownloadCore::DiscardData() {
    FRecorder = TSideRecorder();
    ::unlink(FTempName.c_str());
    ::unlink(FInfoName.c_str());
}

bool TDownloadCore::CreateTempFile() {
    RemoveTempFile();
    const int rc = platform::OpenRegular(FTempName, O_RDWR | O_CREAT | O_EXCL, FTempFd);
    return rc == 0 || Fail(CreateFailure(rc, FTempName));
}

// Bytes past `length` are not trusted: they go before new ones follow.
bool TDownloadCore::OpenTempFile(std::int64_t length) {
    const int rc = platform::OpenRegular(FTempName, O_RDWR, FTempFd);
    if (rc != 0) {
        return Fail(CreateFailure(rc, FTempName));
    }
    struct stat st {};
    if (::fstat(FTempFd.Get(), &st) != 0 ||
        (st.st_size > length && ::ftruncate(FTempFd.Get(), length) != 0)) {
        return Fail(TFailureKind::SizeMismatch);
    }
    return true;
}

void TDownloadCore::StartRecord(const TValidators& data) {
    if (FSettings.Resume) {
        FRecorder.Start(
            FInfoName,
            {std::to_string(data.Length), FormatDateTime(data.LastModified), data.ETag, 2, ""},
            FTempFd.Get());
    }
}

bool TDownloadCore::StartRecordNow(const TValidators& data, const TByteRanges& onDisk) {
    StartRecord(data);
    const int written = FRecorder.Note(onDisk, true);
    return written == 0 || Fail(CreateFailure(written, FInfoName));
}

bool TDownloadCore::Record(const TByteRanges& onDisk, bool now) {
    const int rc = FRecorder.Note(onDisk, now);
    return rc == 0 || Fail(FailureWith(TFailureKind::WriteFile, std::strerror(rc)));
}

// ---------------------------------------------------------------------------------------------
// The last steps

void TDownloadCore::Finish(IDownloadPhases& job) {
    job.EndTransfer();
    if (FOutcome.Result != DOWNLOAD_COMPLETE) {
        if (FTempFd.Valid()) {
            // What came in this call stays usable by the next one.
            Record(job.DataOnDisk(), true);
        }
    } else if (FCompleteInTemp) {
        SealAndPublish();
    }
    FTempFd.Reset();
}

// The complete data gets the server's time and is flushed, then takes the target's name in
// one step, so that an old target stays whole until the new one replaces it; only then does the
// record go.
void TDownloadCore::SealAndPublish() {
    if (!FTempFd.Valid()) {
        // Complete from an earlier call: it is finished like a transfer of this one.
        const int rc = platform::OpenRegular(FTempName, O_RDWR, FTempFd);
        if (rc != 0) {
            Fail(CreateFailure(rc, FTempName));
            return;
        }
    }
    TFailure failure = SealTempFile(FTempFd.Get(), FSealTime, FSealLength);
    FTempFd.Reset();
    if (failure.Kind == TFailureKind::None) {
        failure = PublishTempFile(FTempName, FFileName, FInfoName);
    }
    if (failure.Kind != TFailureKind::None) {
        Fail(failure);
    }
}

} // namespace corvina
