/*
 * Sends each notification as an asynchronous Notify call and keeps the action and server id of the
 * latest one only. Show subscribes to the click signal, stores the action and sends the call;
 * Shown later records the id from the server's reply, and ActionInvoked runs the action when a
 * signal carries that id.
 */
#include "platform/desktop/DesktopNotifier.h"

#include "platform/desktop/BusPresence.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace corvina {

namespace platform {

namespace desktop {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// The action a server runs on a click on the notification itself.
const QString DefaultAction = QStringLiteral("default");

} // namespace

TDesktopNotifier::TDesktopNotifier(QString appName, QString desktopEntry, QObject* parent)
    : QObject(parent), FAppName(std::move(appName)), FDesktopEntry(std::move(desktopEntry)) {}

void TDesktopNotifier::Show(const QString& summary, const QString& body,
                            std::function<void()> onClick) {
    if (!SessionBusMayAnswer()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // A failed connect leaves the flag false, so the next Show tries again.
    if (!FListening) {
        // Any sender: naming the service would make Qt look its owner up and wait for that.
        FListening = bus.connect(QString(), Path, Service, QStringLiteral("ActionInvoked"), this,
                                 SLOT(ActionInvoked(uint, QString)));
    }
    FOnClick = std::move(onClick);
    // The previous notification's id no longer goes with the action just stored.
    FShownId = 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // The 0 replaces no earlier notification and -1 leaves the display time to the server; the
    // fixed-width types give the D-Bus types u and i that Notify expects.
    call << FAppName << std::uint32_t{0} << FDesktopEntry << summary << body
         << QStringList{DefaultAction, QStringLiteral("打开")}
         << QVariantMap{{QStringLiteral("desktop-entry"), FDesktopEntry}} << std::int32_t{-1};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &TDesktopNotifier::Shown);
}

void TDesktopNotifier::Shown(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<std::uint32_t> reply = *watcher;
    if (!reply.isError()) {
        FShownId = reply.value();
    }
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action) {
    // The signal is broadcast, so clicks on other programs' notifications arrive here too; 0 means
    // that no id is known yet.
    if (id != 0 && id == FShownId && action == DefaultAction && FOnClick) {
        FOnClick();
    }
}

} // namespace desktop

} // namespace platform

} // namespace corvina
