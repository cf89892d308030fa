#pragma once

#include "forms/DialogCodes.h"
#include "forms/DownloadLines.h"
#include "platform/ProxyLookup.h"
#include "public/face/HttpClientIntf.h"
#include "public/trust/Manifest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

// The main window's download flow without the window: the checks before a download, the step
// that follows each outcome, and the order of the sources. The window shows pages, dialogs and
// buttons for what it says.
class TDownloadFlow {
public:
    // What the checks before a download ask of the window.
    enum TCheck : std::uint8_t {
        fcReady,      // download the target from the sources
        fcNotice,     // show the text as a notice; the flow ends here
        fcAskReplace, // ask the text as a question: yes is ConfirmReplace, anything else ends
    };
    struct TCheckResult {
        TCheck Step = fcNotice;
        std::string Text;
    };

    // What follows an outcome.
    enum TNext : std::uint8_t {
        fnNothing,       // stay as the window is
        fnFailureDialog, // the download failed: ask the failure dialog
        fnShowInstall,   // the package is complete
        fnAskStop,       // the download was stopped: ask the stop question
        fnBackToStart,   // reset and show the start page
        fnRunAgain,      // reset and run the whole flow again, checks included
        fnOpenBrowser,   // open BrowserUrl; once it opened, the process ends
        fnEndProcess,    // the user confirmed ending the program
    };

    // What the manifest step found: whether the download may run, and the log's entries on the
    // manifests looked at.
    struct TManifestStep {
        bool MayDownload = true;
        std::vector<std::string> LogEntries;
    };

    // releaseFile: where the newest signed release accepted is remembered (empty: nowhere, so
    // no older release is refused). proxies: who names each URL's proxy under the client's
    // atPreconfig, once per host for each download (null: the client's own way).
    TDownloadFlow(TDownloadLines lines, IHttpClientPtr client, std::string releaseFile = {},
                  std::shared_ptr<platform::IProxyLookup> proxies = nullptr);

    const TDownloadLines& Lines() const { return FLines; }

    // The checks, in this order, each with its notice: a save folder, a chosen line (an index
    // into Lines, -1 for none), a URL with a file name, a network (asked only when everything
    // before passed); then whether the target exists.
    TCheckResult Check(const std::string& saveDir, int line,
                       const std::function<bool()>& networkUp);
    // The user wants an existing target downloaded again: it is replaced once the new one is
    // complete, and stays where the download fails or stops.
    void ConfirmReplace();
    // Every download runs in resume mode, gives the engine the published digest (it checks it
    // where it downloads over several connections), and replaces a complete target only when
    // asked; no manifest until LookUpManifest finds one. The install button checks the digests
    // in every case.
    void Reset();
    // Before each download: the package's manifest from beside Sources() in turn, the first that
    // may be used, goes to the client, which then checks every piece against it. With the lines'
    // key only a manifest signed with it may be used, and without one nothing is downloaded.
    // Blocks while it fetches, as Download does.
    TManifestStep LookUpManifest();
    // Downloads TargetFile from Sources() as the lines' use says: from all at once, or from one
    // after the other while each fails. A result of IHttpClient::Download; it fails only when no
    // source is left.
    std::int32_t Download(const TDownloadProgressEvent& onProgress);
    // After a failed Download: the web page that every line answered with (a sign-in portal's,
    // after its redirects); empty where some line failed otherwise.
    const std::string& SignInPage() const { return FSignInPage; }

    TNext AfterDownload(std::int32_t result) const;
    static TNext AfterFailureChoice(TInfoChoice choice);
    static TNext AfterStopAnswer(bool stop) { return stop ? fnEndProcess : fnRunAgain; }

    // The failure dialog's text after a failed download: the package could not be verified, or
    // the download itself failed.
    const char* FailureText() const;
    // What the package must have before it is opened: the SHA-256 digests (hex) of the whole,
    // the published one where set (a manifest's equals it), the manifest's where it lists no
    // pieces; and, where no digest is published, the manifest whose pieces it must have (null
    // when none is).
    std::vector<std::string> PackageDigests() const;
    std::shared_ptr<const TManifest> PackagePieces() const;

    // The chosen line's URL first, then the other lines' in their order.
    std::vector<std::string> Sources() const;
    const std::string& Url() const { return FUrl; }
    const std::string& TargetFile() const { return FTargetFile; }
    std::string BrowserUrl() const { return FLines.Primary(); }
    // What tells one failure from another, for the log: the line, the URL, the proxy it went
    // through (where one was asked for it), the bytes on disk, the server's status and the
    // program's version.
    std::string FailureDetails(const std::string& version) const;

private:
    std::string SourceOf(const std::string& manifestUrl) const;
    std::string RefusalEntry(const std::string& manifestUrl, const std::string& why) const;

    TDownloadLines FLines;
    IHttpClientPtr FClient;
    std::string FReleaseFile;
    std::shared_ptr<platform::IProxyLookup> FProxies;
    int FLine = -1;
    std::string FUrl;
    std::string FFileName;
    std::string FTargetFile;
    std::shared_ptr<const TManifest> FManifest; // of the download that runs; null: none
    bool FUnverified = false; // a key is set and no manifest signed with it could be used
    std::string FSignInPage;
};

} // namespace corvina
