#pragma once

#include <QObject>
#include <QThread>
#include <cstdint>

namespace corvina {

namespace platform {

namespace desktop {

// What the system's network service (NetworkManager, through Qt's network information) says of
// the network. Qt loads that backend with calls that wait for the service's answers, so it is
// loaded on a thread of its own; its news reach this object's thread as queued calls. Without a
// system bus or a backend the state stays unknown.
class TNetworkReachability : public QObject {
    Q_OBJECT
public:
    enum TState : std::uint8_t {
        nsUnknown, // no backend (yet)
        nsOffline, // the system has no network
        nsOnline,  // some network: local, the site's or the internet
        nsPortal,  // online, behind a sign-in portal (the service checked)
    };

    explicit TNetworkReachability(QObject* parent = nullptr);
    ~TNetworkReachability() override;
    TNetworkReachability(const TNetworkReachability&) = delete;
    TNetworkReachability& operator=(const TNetworkReachability&) = delete;

    TState State() const { return FState; }

signals:
    void Changed();

private:
    void Load(); // on FThread
    void Take(int reachability, bool portal);

    QThread FThread;
    TState FState = nsUnknown;
    int FReachability = 0; // as the backend last said; Qt's Reachability::Unknown
    bool FPortal = false;
};

} // namespace desktop

} // namespace platform

} // namespace corvina
