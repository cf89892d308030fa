/*
 * Broadcasts progress as a D-Bus signal, with one message form for showing and hiding it.
 * ShowProgress and Clear both go through Send, which notes in FShown whether the last update sent
 * was a visible one; Clear relies on that to stay silent when there is nothing to hide.
 */
#include "platform/desktop/LauncherEntry.h"

#include "platform/desktop/BusPresence.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

namespace corvina {

namespace platform {

namespace desktop {

TLauncherEntry::TLauncherEntry(const QString& desktopEntry)
    : FAppUri(QStringLiteral("application://") + desktopEntry) {}

void TLauncherEntry::ShowProgress(double fraction) {
    // A fraction of 1.2 goes out as 1.0, and -0.5 as 0.0.
    Send(std::clamp(fraction, 0.0, 1.0), true);
}

void TLauncherEntry::Clear() {
    if (FShown) {
        Send(0.0, false);
    }
}

void TLauncherEntry::Send(double fraction, bool visible) {
    if (!SessionBusMayAnswer()) {
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/corvina"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << FAppUri
           << QVariantMap{{QStringLiteral("progress"), fraction},
                          {QStringLiteral("progress-visible"), visible}};
    FShown = QDBusConnection::sessionBus().send(update) && visible;
}

} // namespace desktop

} // namespace platform

} // namespace corvina
