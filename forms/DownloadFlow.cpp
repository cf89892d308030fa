/*
 * Takes a download from the chosen folder and line to the step that follows it, leaving all
 * dialogs to the caller. Check records the line, URL and target file which Download and
 * FailureDetails read later, so it has to succeed, or ask about replacing, before Download runs.
 * The client carries the remaining state: Reset sets its options to their starting values, and
 * ConfirmReplace changes one of them, so a Reset after ConfirmReplace would undo the user's
 * answer.
 */
#include "forms/DownloadFlow.h"

#include "platform/SafeFile.h"
#include "public/FailureTexts.h"

#include <utility>

namespace corvina {

namespace {

// The file name of a URL path: the text after its last "/", "\" or ":".
std::string FileNameOfUrlPath(const std::string& urlPath) {
    // "/pkg/app.deb" gives "app.deb"; "/pkg/" gives an empty name, which Check turns into a
    // notice.
    const auto cut = urlPath.find_last_of("/\\:");
    return cut == std::string::npos ? urlPath : urlPath.substr(cut + 1);
}

TDownloadFlow::TCheckResult Notice(const char* text) {
    return {TDownloadFlow::fcNotice, text};
}

} // namespace

TDownloadFlow::TDownloadFlow(TDownloadLines lines, IHttpClientPtr client)
    : FLines(std::move(lines)), FClient(std::move(client)) {}

// Tests run in order and the first failure decides the notice; the network is asked after the
// local tests have passed. FLine and FUrl change even when a later test fails, whereas FTargetFile
// keeps its earlier value until all of them pass.
TDownloadFlow::TCheckResult TDownloadFlow::Check(const std::string& saveDir, int line,
                                                 const std::function<bool()>& networkUp) {
    if (saveDir.empty()) {
        return Notice("请选择保存路径。");
    }
    const bool chosen = line >= 0 && static_cast<std::size_t>(line) < FLines.Lines.size();
    // An index outside the list becomes -1 with an empty URL, so it ends in the same notice as a
    // line that has no URL.
    FLine = chosen ? line : -1;
    FUrl = chosen ? FLines.Lines[static_cast<std::size_t>(line)].Url : std::string();
    if (FUrl.empty()) {
        return Notice("找不到下载文件。");
    }
    TURLParts parts;
    if (!FClient->CrackUrl(FUrl, parts)) {
        return Notice(UrlParseFailed);
    }
    const std::string fileName = FileNameOfUrlPath(parts.UrlPath);
    if (fileName.empty()) {
        return Notice("不存在下载文件！");
    }
    if (!networkUp()) {
        return Notice("网络异常，请检查网络后重试！");
    }
    // "/home/u" and "/home/u/" lead to the same path. Calling back() is valid because an empty
    // folder was turned away above.
    FTargetFile = saveDir + (saveDir.back() == '/' ? "" : "/") + fileName;
    if (platform::EntryExists(FTargetFile)) {
        // The target is already recorded here, so after a yes the caller needs ConfirmReplace and
        // Download, not another Check.
        return {fcAskReplace, FTargetFile + "已存在，需要重新下载吗？"};
    }
    return {fcReady, {}};
}

void TDownloadFlow::ConfirmReplace() {
    FClient->SetRedownload(true);
}

// The package digest is handed to the client here and not in the constructor, so this has to run
// before the first Download.
void TDownloadFlow::Reset() {
    FClient->SetResume(true);
    FClient->SetRedownload(false);
    FClient->SetPackageDigest(FLines.PackageSha256);
}

// With luEveryLine the client gets the whole list in one call. Otherwise the sources are tried in
// turn, all writing to the same target file; an empty list counts as failed.
std::int32_t TDownloadFlow::Download(const TDownloadProgressEvent& onProgress) const {
    const std::vector<std::string> sources = Sources();
    if (FLines.Use == luEveryLine) {
        return FClient->DownloadFromMirrors(sources, FTargetFile, onProgress, 0, nullptr);
    }
    std::int32_t result = DOWNLOAD_FAILED;
    for (const std::string& url : sources) {
        result = FClient->Download(url, FTargetFile, onProgress, 0, nullptr);
        // Just a failure moves on to the next source. If the first of three fails and the user
        // stops the second, the third is not tried.
        if (result != DOWNLOAD_FAILED) {
            break;
        }
    }
    return result;
}

// Result codes without a case of their own ask for no further step.
TDownloadFlow::TNext TDownloadFlow::AfterDownload(std::int32_t result) const {
    switch (result) {
    case DOWNLOAD_FAILED:
        return fnFailureDialog;
    case DOWNLOAD_COMPLETE:
        return fnShowInstall;
    case DOWNLOAD_STOPPED:
        return fnAskStop;
    default:
        return fnNothing;
    }
}

TDownloadFlow::TNext TDownloadFlow::AfterFailureChoice(TInfoChoice choice) {
    switch (choice) {
    case icBack:
        return fnBackToStart;
    case icBrowser:
        return fnOpenBrowser;
    case icRetry:
        return fnRunAgain;
    default:
        return fnNothing;
    }
}

std::vector<std::string> TDownloadFlow::Sources() const {
    std::vector<std::string> sources;
    if (!FUrl.empty()) {
        sources.push_back(FUrl);
    }
    for (std::size_t i = 0; i < FLines.Lines.size(); ++i) {
        if (static_cast<int>(i) != FLine) {
            sources.push_back(FLines.Lines[i].Url);
        }
    }
    return sources;
}

std::string TDownloadFlow::FailureDetails(const std::string& version) const {
    // FLine is -1 when the last choice was out of range, and must not be used as an index then.
    // The line and URL reported are the chosen ones, even if Download went on to other sources.
    const std::string line =
        FLine >= 0 ? FLines.Lines[static_cast<std::size_t>(FLine)].Name : std::string();
    std::string details = "线路=" + line + " URL=" + FUrl +
                          " 已下载=" + std::to_string(FClient->GetDownloadedSize(FTargetFile)) +
                          "字节";
    // A status of 0 is left out of the details.
    if (const std::int32_t status = FClient->GetLastHttpStatus(); status != 0) {
        details += " HTTP状态=" + std::to_string(status);
    }
    return details + " 版本=" + version;
}

} // namespace corvina
