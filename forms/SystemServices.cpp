/*
 * Gives the main window its services by forwarding them to the program's real dialogs, platform
 * calls and factories. Only the log writer and the HTTP client are state, handed in through
 * CreateSystemServices and kept for the object's life; the other calls hold nothing between them.
 */
#include "forms/MainServices.h"
#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"
#include "platform/NetworkState.h"
#include "platform/ProcessExit.h"
#include "platform/desktop/SystemProxy.h"
#include "platform/gui/DesktopOpen.h"
#include "public/trust/PackageTrust.h"

#include <QFileDialog>
#include <utility>

namespace corvina {

namespace {

class TSystemServices final : public TMainServices {
public:
    TSystemServices(TLogWriter log, IHttpClientPtr client)
        : FLog(std::move(log)), FClient(std::move(client)) {}

    void WriteLog(const std::string& text, int level) override { FLog(text, level); }
    // Each call hands out the client given at construction; none is created here.
    IHttpClientPtr HttpClient() override { return FClient; }
    TMsgAnswer ShowMsgDlg(TMsgKind kind, const std::string& msg) override {
        return corvina::ShowMsgDlg(kind, msg, "", false, "");
    }
    // The qualification matters: inside the class the bare name finds this member first, and with
    // the same single argument it would call itself without end.
    TInfoChoice ShowInfoDlg(const char* text) override { return corvina::ShowInfoDlg(text); }
    bool IsNetworkConnected() override { return platform::IsNetworkConnected(); }
    bool ShellOpen(const std::string& fileOrUrl) override {
        return platform::gui::OpenWithDesktop(fileOrUrl);
    }
    void TerminateSelf() override { platform::TerminateSelf(); }
    // Returns an empty string when the user cancels, so callers must test for that before using
    // the path.
    std::string BrowseForFolder(QWidget* parent, const std::string& title) override {
        return QFileDialog::getExistingDirectory(parent, QString::fromStdString(title))
            .toStdString();
    }
    std::string ReleaseFile() override { return DefaultReleaseFile(); }
    // Builds a new desktop object on each call, which the caller then owns.
    std::unique_ptr<TDesktopServices> CreateDesktop() override { return CreateSystemDesktop(); }
    std::shared_ptr<platform::IProxyLookup> ProxyLookup() override {
        return platform::desktop::CreateSystemProxyLookup();
    }

private:
    TLogWriter FLog;
    IHttpClientPtr FClient;
};

} // namespace

std::unique_ptr<TMainServices> CreateSystemServices(TLogWriter log, IHttpClientPtr client) {
    return std::make_unique<TSystemServices>(std::move(log), std::move(client));
}

} // namespace corvina
