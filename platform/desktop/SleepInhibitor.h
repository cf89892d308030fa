#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <cstdint>

class QDBusPendingCallWatcher;

namespace corvina {

namespace platform {

namespace desktop {

// Keeps the machine from suspending and the screen from idling while wanted: through the desktop
// portal where one answers, else logind on the system bus, else the session's screen saver; where
// none answers, nothing. Every call is asynchronous; what is granted after it stopped being
// wanted is given back at once.
class TSleepInhibitor : public QObject {
    Q_OBJECT
public:
    // Who holds the inhibition for us.
    enum THolder : std::uint8_t {
        ihNone,
        ihPortal,
        ihLogind,
        ihScreenSaver,
    };
    // What this object is doing.
    enum TState : std::uint8_t {
        isFree,   // nothing held, nothing asked
        isAsking, // a request is on its way to FAsked
        isHeld,   // FHolder holds the inhibition
    };

    TSleepInhibitor(QString appName, QString reason, QObject* parent = nullptr);
    ~TSleepInhibitor() override;
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    void SetWanted(bool wanted);
    TState State() const { return FState; }
    THolder Holder() const { return FState == isHeld ? FHolder : ihNone; }

private:
    // Asks `holder`, or the next one down the chain where its bus is not there.
    void Ask(THolder holder);
    void Answered(QDBusPendingCallWatcher* watcher);
    void Release();

    QString FAppName;
    QString FReason;
    bool FWanted = false;
    TState FState = isFree;
    THolder FAsked = ihNone;
    THolder FHolder = ihNone;
    QString FPortalRequest;            // the portal's request object; closing it ends the hold
    QDBusUnixFileDescriptor FLogindFd; // logind holds while this descriptor is open
    std::uint32_t FCookie = 0;         // the screen saver's
};

} // namespace desktop

} // namespace platform

} // namespace corvina
