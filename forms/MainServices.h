#pragma once

#include "forms/DesktopServices.h"
#include "forms/DialogCodes.h"
#include "platform/ProxyLookup.h"
#include "public/face/HttpClientIntf.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace corvina {

// What the main window needs from outside itself: the log, the HTTP client, the dialogs, the
// desktop and the process. The program uses the system's; tests put their own in its place.
class TMainServices {
public:
    virtual ~TMainServices() = default;

    // One entry of the program's log, where download failures go; it outlives the window. May
    // throw where the log cannot be written.
    virtual void WriteLog(const std::string& text, int level) = 0;
    // The client that downloads the package.
    virtual IHttpClientPtr HttpClient() = 0;
    // A notice (mkNotice) or a question (mkOkCancel) through the program's message dialog.
    virtual TMsgAnswer ShowMsgDlg(TMsgKind kind, const std::string& msg) = 0;
    // The failure dialog, saying `text`.
    virtual TInfoChoice ShowInfoDlg(const char* text) = 0;
    virtual bool IsNetworkConnected() = 0;
    // Opens a local file or a URL with the program the desktop associates with it.
    virtual bool ShellOpen(const std::string& fileOrUrl) = 0;
    // Ends the process at once; returns only where a test stands in for it.
    virtual void TerminateSelf() = 0;
    // A folder chosen by the user, or empty when the user cancels.
    virtual std::string BrowseForFolder(QWidget* parent, const std::string& title) = 0;
    // Where the newest signed release accepted is remembered, in the user's state; by default
    // nowhere, so that no older release is refused.
    virtual std::string ReleaseFile() { return {}; }
    // Who names the proxy of each URL the window fetches, asked for once by the window; by
    // default none, so the client's own settings decide.
    virtual std::shared_ptr<platform::IProxyLookup> ProxyLookup() { return nullptr; }
    // The desktop's services, asked for once by the window; by default none, as on a bare X
    // server.
    virtual std::unique_ptr<TDesktopServices> CreateDesktop() {
        return std::make_unique<TQuietDesktop>();
    }
};

// Writes one entry of a log: its text and level.
using TLogWriter = std::function<void(const std::string& text, int level)>;

// The system's services around the given log and client (the shell passes the process-wide ones).
std::unique_ptr<TMainServices> CreateSystemServices(TLogWriter log, IHttpClientPtr client);

} // namespace corvina
