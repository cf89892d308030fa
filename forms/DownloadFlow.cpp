#include "forms/DownloadFlow.h"

#include "forms/WindowTexts.h"
#include "platform/SafeFile.h"
#include "public/face/FailureTexts.h"
#include "public/trust/Minisign.h"
#include "public/trust/PackageTrust.h"

#include <algorithm>
#include <utility>

namespace corvina {

namespace {

constexpr std::int32_t ManifestIdleMs = 5000;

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

TDownloadFlow::TDownloadFlow(TDownloadLines lines, IHttpClientPtr client, std::string releaseFile,
                             std::shared_ptr<platform::IProxyLookup> proxies)
    : FLines(std::move(lines)), FClient(std::move(client)), FReleaseFile(std::move(releaseFile)),
      FProxies(std::move(proxies)) {
    if (FProxies) {
        FClient->SetProxyResolver(
            [proxies = FProxies](const std::string& url) { return proxies->ProxyFor(url); });
    }
}

TDownloadFlow::TCheckResult TDownloadFlow::Check(const std::string& saveDir, int line,
                                                 const std::function<bool()>& networkUp) {
    if (saveDir.empty()) {
        return Notice(ChooseSaveFolderNotice);
    }
    const bool chosen = line >= 0 && static_cast<std::size_t>(line) < FLines.Lines.size();
    FLine = chosen ? line : -1;
    FUrl = chosen ? FLines.Lines[static_cast<std::size_t>(line)].Url : std::string();
    if (FUrl.empty()) {
        return Notice(NoLineUrlNotice);
    }
    TURLParts parts;
    if (!FClient->CrackUrl(FUrl, parts)) {
        return Notice(UrlParseFailed);
    }
    FFileName = FileNameOfUrlPath(parts.UrlPath);
    if (FFileName.empty()) {
        return Notice(NoFileNameNotice);
    }
    if (!networkUp()) {
        return Notice(NetworkDownNotice);
    }
    FTargetFile = saveDir + (saveDir.back() == '/' ? "" : "/") + FFileName;
    if (platform::EntryExists(FTargetFile)) {
        return {fcAskReplace, FTargetFile + ReplaceQuestionTail};
    }
    return {fcReady, {}};
}

void TDownloadFlow::ConfirmReplace() {
    FClient->SetRedownload(true);
}

void TDownloadFlow::Reset() {
    FClient->SetResume(true);
    FClient->SetRedownload(false);
    FClient->SetRefuseWebPages(true); // a sign-in portal's page is never the package
    FClient->SetPackageDigest(FLines.PackageSha256);
    FClient->SetManifest(nullptr);
    FManifest.reset();
    FUnverified = false;
}

TDownloadFlow::TManifestStep TDownloadFlow::LookUpManifest() {
    FSignInPage.clear(); // of the download before, where this one ends here
    if (FProxies) {
        FProxies->Forget(); // a download of its own: the desktop's settings may have changed
    }
    TTrustPolicy policy{{}, FFileName, FLines.PackageSha256, FReleaseFile, std::nullopt};
    TManifestStep step;
    if (!FLines.SigningKey.empty()) {
        if (const std::string why = ParseMinisignKeys(FLines.SigningKey, policy.Keys);
            !why.empty()) {
            FUnverified = true; // keys that cannot be read trust nothing
            step.MayDownload = false;
            step.LogEntries.push_back(RefusalEntry({}, why));
            return step;
        }
    }
    // The lines are asked one after the other: one that never answers holds the download up for
    // a short while only, the manifest being small.
    const IHttpClientPtr asker = FClient->Clone();
    asker->SetTimeout(std::min(asker->GetTimeout(), ManifestIdleMs));
    const TManifestLookup lookup = FindManifest(*asker, Sources(), policy);
    for (const TManifestRefusal& refusal : lookup.Refused) {
        step.LogEntries.push_back(RefusalEntry(refusal.Url, refusal.Why));
    }
    FManifest = lookup.Manifest;
    FClient->SetManifest(FManifest);
    if (FManifest && !lookup.Signed) {
        step.LogEntries.push_back(ManifestUnsignedEntry + SourceOf(lookup.Url));
    }
    FUnverified = policy.Signed() && !FManifest;
    if (FUnverified) {
        FSignInPage = lookup.SignInPage; // every line a sign-in portal's page: the window waits
    }
    step.MayDownload = !FUnverified;
    return step;
}

// "线路=NAME URL=URL" of a manifest's URL, the line's name where it is one of the lines'.
std::string TDownloadFlow::SourceOf(const std::string& manifestUrl) const {
    std::string line;
    for (const TDownloadLine& candidate : FLines.Lines) {
        if (ManifestUrlOf(candidate.Url) == manifestUrl) {
            line = candidate.Name;
        }
    }
    return LineField + line + UrlField + manifestUrl;
}

std::string TDownloadFlow::RefusalEntry(const std::string& manifestUrl,
                                        const std::string& why) const {
    return ManifestRefusedEntry + SourceOf(manifestUrl) + ReasonField + why;
}

const char* TDownloadFlow::FailureText() const {
    return FUnverified ? UnverifiedPackageText : InfoDownloadFailedText;
}

std::vector<std::string> TDownloadFlow::PackageDigests() const {
    std::vector<std::string> digests;
    if (!FLines.PackageSha256.empty()) {
        digests.push_back(FLines.PackageSha256);
    }
    if (FManifest && FManifest->PieceSha256.empty()) {
        digests.push_back(FManifest->Sha256);
    }
    return digests;
}

std::shared_ptr<const TManifest> TDownloadFlow::PackagePieces() const {
    const bool pieces = FManifest && !FManifest->PieceSha256.empty();
    return pieces && FLines.PackageSha256.empty() ? FManifest : nullptr;
}

std::int32_t TDownloadFlow::Download(const TDownloadProgressEvent& onProgress) {
    const std::vector<std::string> sources = Sources();
    FSignInPage.clear();
    if (FLines.Use == luEveryLine) {
        const std::int32_t result =
            FClient->DownloadFromMirrors(sources, FTargetFile, onProgress, 0, nullptr);
        if (result == DOWNLOAD_FAILED && FClient->GetLastFailureKind() == TFailureKind::WebPage) {
            FSignInPage = FClient->GetLastWebPageUrl();
        }
        return result;
    }
    std::int32_t result = DOWNLOAD_FAILED;
    bool pagesOnly = true;
    for (const std::string& url : sources) {
        result = FClient->Download(url, FTargetFile, onProgress, 0, nullptr);
        if (result != DOWNLOAD_FAILED) {
            break;
        }
        pagesOnly = pagesOnly && FClient->GetLastFailureKind() == TFailureKind::WebPage;
        if (pagesOnly && FSignInPage.empty()) {
            FSignInPage = FClient->GetLastWebPageUrl();
        }
    }
    if (result != DOWNLOAD_FAILED || !pagesOnly) {
        FSignInPage.clear();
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
    const std::string line =
        FLine >= 0 ? FLines.Lines[static_cast<std::size_t>(FLine)].Name : std::string();
    std::string details = LineField + line + UrlField + FUrl;
    if (const auto proxy = FProxies ? FProxies->Told(FUrl) : std::nullopt; proxy) {
        details += ProxyField + (proxy->empty() ? std::string(DirectProxy) : *proxy);
    }
    details += ReceivedField + std::to_string(FClient->GetDownloadedSize(FTargetFile)) + BytesUnit;
    if (const std::int32_t status = FClient->GetLastHttpStatus(); status != 0) {
        details += HttpStatusField + std::to_string(status);
    }
    return details + VersionField + version;
}

} // namespace corvina
