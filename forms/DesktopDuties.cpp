#include "forms/DesktopDuties.h"

namespace corvina {

void TDesktopDuties::Started() {
    FActivity = acConnecting;
    FStartPosition = -1;
}

bool TDesktopDuties::Progress(std::int64_t position, std::int64_t nowMs) {
    if (FStartPosition < 0) {
        FStartPosition = position;
    }
    if (FActivity == acConnecting && position > FStartPosition) {
        FActivity = acReceiving;
    } else if (FActivity == acAsking && FBeforeAsking == acConnecting &&
               position > FStartPosition) {
        FBeforeAsking = acReceiving;
    }
    if (FActivity == acIdle || Waiting()) {
        return false;
    }
    if (FLauncherSentMs >= 0 && nowMs - FLauncherSentMs < LauncherIntervalMs) {
        return false;
    }
    FLauncherSentMs = nowMs;
    return true;
}

void TDesktopDuties::Asking() {
    if (FActivity == acConnecting || FActivity == acReceiving) {
        FBeforeAsking = FActivity;
        FActivity = acAsking;
    }
}

void TDesktopDuties::Answered() {
    if (FActivity == acAsking) {
        FActivity = FBeforeAsking;
    }
}

TDesktopDuties::TAfterFailure TDesktopDuties::AfterAllLinesFailed(TNetworkView view,
                                                                  bool pagesOnly) {
    if (view == nvOffline) {
        FActivity = acWaitingForNetwork;
        return afWaitForNetwork;
    }
    if (pagesOnly || view == nvPortal) {
        FActivity = acWaitingForSignIn;
        return afWaitForSignIn;
    }
    return afFailureDialog;
}

bool TDesktopDuties::MayResume(TNetworkView view) const {
    return FActivity == acWaitingForNetwork && view != nvOffline;
}

TDesktopDuties::TNotice TDesktopDuties::Ended(TOutcome outcome, bool windowActive) {
    FActivity = acIdle;
    FLauncherSentMs = -1;
    if (windowActive || outcome == ocStopped) {
        return ntNone;
    }
    return outcome == ocComplete ? ntComplete : ntFailed;
}

} // namespace corvina
