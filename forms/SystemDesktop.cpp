/*
 * Puts the desktop services interface on top of four platform objects: the sleep inhibitor, the
 * notifier, the launcher entry and the network watcher. Each call goes straight to one of them,
 * with strings and states converted on the way. They are members, so they live exactly as long as
 * the service that CreateSystemDesktop hands to its caller.
 */
#include "forms/DesktopServices.h"
#include "forms/WindowTexts.h"
#include "platform/desktop/DesktopNotifier.h"
#include "platform/desktop/LauncherEntry.h"
#include "platform/desktop/NetworkReachability.h"
#include "platform/desktop/SleepInhibitor.h"

#include <QString>
#include <utility>

namespace corvina {

namespace {

const QString AppName = QStringLiteral("Corvina");
// The installed menu entry, by which docks and notification servers know the program.
const QString DesktopEntry = QStringLiteral("corvina");

class TSystemDesktop final : public TDesktopServices {
public:
    // The notifier takes the bare entry name, the launcher the entry's file name: "corvina"
    // becomes "corvina.desktop".
    TSystemDesktop()
        : FInhibitor(AppName, QString::fromUtf8(KeepAwakeReason)), FNotifier(AppName, DesktopEntry),
          FLauncher(DesktopEntry + QStringLiteral(".desktop")) {}

    void KeepAwake(bool awake) override { FInhibitor.SetWanted(awake); }
    void Notify(const std::string& summary, const std::string& body,
                std::function<void()> onClick) override {
        // The texts are read as UTF-8, and the click handler is moved on, so nothing of it is kept
        // here.
        FNotifier.Show(QString::fromStdString(summary), QString::fromStdString(body),
                       std::move(onClick));
    }
    void ShowProgress(double fraction) override { FLauncher.ShowProgress(fraction); }
    void ClearProgress() override { FLauncher.Clear(); }
    TNetworkView Network() override {
        // The state is asked for on each call and not remembered here.
        switch (FNetwork.State()) {
        case platform::desktop::TNetworkReachability::nsOffline:
            return nvOffline;
        case platform::desktop::TNetworkReachability::nsOnline:
            return nvOnline;
        case platform::desktop::TNetworkReachability::nsPortal:
            return nvPortal;
        // A state without a case of its own counts as unknown, so it is never taken for online or
        // offline.
        default:
            return nvUnknown;
        }
    }

private:
    platform::desktop::TSleepInhibitor FInhibitor;
    platform::desktop::TDesktopNotifier FNotifier;
    platform::desktop::TLauncherEntry FLauncher;
    platform::desktop::TNetworkReachability FNetwork;
};

} // namespace

std::unique_ptr<TDesktopServices> CreateSystemDesktop() {
    return std::make_unique<TSystemDesktop>();
}

} // namespace corvina
