#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QDBusPendingCallWatcher;

namespace corvina {

namespace platform {

namespace desktop {

// Notifications through the session's notification server (org.freedesktop.Notifications). A
// click on the latest one runs its action. Where no server answers, nothing shows.
class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // `desktopEntry` names the program's menu entry, whose icon and name the server may show.
    TDesktopNotifier(QString appName, QString desktopEntry, QObject* parent = nullptr);

    void Show(const QString& summary, const QString& body, std::function<void()> onClick);

private:
    // `uint`, as D-Bus signatures are matched by Qt's type names.
    Q_SLOT void ActionInvoked(uint id, const QString& action);
    void Shown(QDBusPendingCallWatcher* watcher);

    QString FAppName;
    QString FDesktopEntry;
    bool FListening = false;
    std::uint32_t FShownId = 0; // the server's id of the latest notification, once it answered
    std::function<void()> FOnClick;
};

} // namespace desktop

} // namespace platform

} // namespace corvina
