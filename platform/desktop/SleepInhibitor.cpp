/*
 * Gets one inhibition from a chain of three services and gives it back when it is no longer
 * wanted. SetWanted records the wish and, when nothing is held or asked, starts Ask at the portal.
 * Ask sends the request, and Answered either stores what the holder returned or has Ask try the
 * next one. Release uses the stored value to end the hold. While a request is out, SetWanted
 * changes only FWanted, which is read again once the answer is in, so no second request starts
 * beside the first.
 */
#include "platform/desktop/SleepInhibitor.h"

#include "platform/desktop/BusPresence.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace corvina {

namespace platform {

namespace desktop {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
// Bits of the portal's Inhibit flags: 4 is suspend and 8 is idle, sent together as 12.
constexpr std::uint32_t PortalSuspendAndIdle = 4 | 8;
// A desktop service that is started on demand may take a while; the chain goes on after this.
constexpr int AnswerTimeoutMs = 10000;

bool OnSystemBus(TSleepInhibitor::THolder holder) {
    return holder == TSleepInhibitor::ihLogind;
}

QDBusConnection BusOf(TSleepInhibitor::THolder holder) {
    return OnSystemBus(holder) ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

bool BusMayAnswer(TSleepInhibitor::THolder holder) {
    return OnSystemBus(holder) ? SystemBusMayAnswer() : SessionBusMayAnswer();
}

// Sets the chain's order, except for its start, which SetWanted picks; the default case ends it
// after the screen saver.
TSleepInhibitor::THolder NextOf(TSleepInhibitor::THolder holder) {
    switch (holder) {
    case TSleepInhibitor::ihPortal:
        return TSleepInhibitor::ihLogind;
    case TSleepInhibitor::ihLogind:
        return TSleepInhibitor::ihScreenSaver;
    default:
        return TSleepInhibitor::ihNone;
    }
}

QDBusMessage Request(TSleepInhibitor::THolder holder, const QString& app, const QString& reason) {
    if (holder == TSleepInhibitor::ihPortal) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        call << QString() << PortalSuspendAndIdle
             << QVariantMap{{QStringLiteral("reason"), reason}};
        return call;
    }
    if (holder == TSleepInhibitor::ihLogind) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            LogindService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // The "block" mode holds sleep off until the descriptor is closed, where "delay" would
        // only postpone it for a short time.
        call << QStringLiteral("sleep:idle") << app << reason << QStringLiteral("block");
        return call;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        ScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"), ScreenSaverService,
        QStringLiteral("Inhibit"));
    call << app << reason;
    return call;
}

} // namespace

TSleepInhibitor::TSleepInhibitor(QString appName, QString reason, QObject* parent)
    : QObject(parent), FAppName(std::move(appName)), FReason(std::move(reason)) {}

TSleepInhibitor::~TSleepInhibitor() {
    if (FState == isHeld) {
        Release();
    }
}

void TSleepInhibitor::SetWanted(bool wanted) {
    // In isAsking neither branch below runs: switched off and on again before the answer, the
    // request already sent simply serves the new wish.
    FWanted = wanted;
    if (wanted && FState == isFree) {
        Ask(ihPortal);
    } else if (!wanted && FState == isHeld) {
        Release();
    }
}

void TSleepInhibitor::Ask(THolder holder) {
    // Without a system bus, for example, a refusal by the portal leads past logind straight to the
    // screen saver.
    while (holder != ihNone && !BusMayAnswer(holder)) {
        holder = NextOf(holder);
    }
    // The wish may have ended while an earlier holder was being asked; the chain then stops here
    // instead of troubling the next one.
    if (holder == ihNone || !FWanted) {
        FState = isFree;
        return;
    }
    QDBusConnection bus = BusOf(holder);
    if (!bus.isConnected()) {
        // NextOf moves down the chain each time, so this recursion ends at ihNone at the latest.
        Ask(NextOf(holder));
        return;
    }
    FState = isAsking;
    FAsked = holder;
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(Request(holder, FAppName, FReason), AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &TSleepInhibitor::Answered);
}

void TSleepInhibitor::Answered(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    // An error or a timeout arrives as a message of another type, and a reply without arguments
    // leaves nothing to release the hold with; both pass the request on.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Ask(NextOf(FAsked));
        return;
    }
    // What comes back depends on who was asked: an object path, a file descriptor or a number.
    // Each is kept because Release needs it to end that hold.
    const QVariant value = reply.arguments().constFirst();
    if (FAsked == ihPortal) {
        FPortalRequest = qvariant_cast<QDBusObjectPath>(value).path();
    } else if (FAsked == ihLogind) {
        FLogindFd = qvariant_cast<QDBusUnixFileDescriptor>(value);
    } else {
        FCookie = value.toUInt();
    }
    FHolder = FAsked;
    FState = isHeld;
    // Must come after FHolder and FState are set, as Release chooses by FHolder how to give back
    // and then resets both.
    if (!FWanted) {
        Release();
    }
}

// Giving back needs no answer: the message goes out and nothing waits for it.
void TSleepInhibitor::Release() {
    if (FHolder == ihPortal) {
        QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
            PortalService, FPortalRequest, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Close")));
        FPortalRequest.clear();
    } else if (FHolder == ihLogind) {
        FLogindFd = QDBusUnixFileDescriptor(); // closing the descriptor ends logind's hold
    } else if (FHolder == ihScreenSaver) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            ScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"), ScreenSaverService,
            QStringLiteral("UnInhibit"));
        // The cookie tells the screen saver which inhibition to end.
        call << FCookie;
        QDBusConnection::sessionBus().send(call);
    }
    FHolder = ihNone;
    FState = isFree;
}

} // namespace desktop

} // namespace platform

} // namespace corvina
