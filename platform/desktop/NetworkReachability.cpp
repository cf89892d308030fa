/*
 * Folds the backend's reachability and captive portal flag into one state and emits Changed only
 * when that state differs. The constructor starts a thread whose started signal runs Load; Load
 * connects the backend's signals and posts a first reading. Take runs on this object's thread
 * through queued calls and alone writes the fields, so they need no lock.
 */
#include "platform/desktop/NetworkReachability.h"

#include "platform/desktop/BusPresence.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace corvina {

namespace platform {

namespace desktop {

namespace {

using TReachability = QNetworkInformation::Reachability;

} // namespace

TNetworkReachability::TNetworkReachability(QObject* parent) : QObject(parent) {
    if (!SystemBusMayAnswer()) {
        return;
    }
    // Lives on the thread, so that the backend is loaded there.
    auto* loader = new QObject;
    loader->moveToThread(&FThread);
    connect(&FThread, &QThread::started, loader, [this] { Load(); });
    connect(&FThread, &QThread::finished, loader, &QObject::deleteLater);
    FThread.setObjectName(QStringLiteral("network state"));
    FThread.start();
}

TNetworkReachability::~TNetworkReachability() {
    // Load uses this object, so the thread must have ended before the members go; a Load still
    // under way holds the destructor up until it returns.
    FThread.quit();
    FThread.wait();
}

void TNetworkReachability::Load() {
    if (!QNetworkInformation::loadBackendByName(u"networkmanager")) {
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    // Each signal brings one of the two values; the other is what Take stored last.
    connect(
        info, &QNetworkInformation::reachabilityChanged, this,
        [this](TReachability reachability) { Take(static_cast<int>(reachability), FPortal); },
        Qt::QueuedConnection);
    connect(
        info, &QNetworkInformation::isBehindCaptivePortalChanged, this,
        [this](bool portal) { Take(FReachability, portal); }, Qt::QueuedConnection);
    // The signals tell only of changes, so the present values are read and posted once, after
    // connecting.
    const int now = static_cast<int>(info->reachability());
    const bool portal = info->isBehindCaptivePortal();
    QMetaObject::invokeMethod(
        this, [this, now, portal] { Take(now, portal); }, Qt::QueuedConnection);
}

void TNetworkReachability::Take(int reachability, bool portal) {
    FReachability = reachability;
    FPortal = portal;
    const auto value = static_cast<TReachability>(reachability);
    // The portal flag counts only when some network is there: Disconnected with the flag set still
    // gives nsOffline.
    const TState state = value == TReachability::Unknown        ? nsUnknown
                         : value == TReachability::Disconnected ? nsOffline
                         : portal                               ? nsPortal
                                                                : nsOnline;
    if (state != FState) {
        FState = state;
        emit Changed();
    }
}

} // namespace desktop

} // namespace platform

} // namespace corvina
