#pragma once

#include <cstdint>

namespace corvina {

// What the network service of the system says of the network.
enum TNetworkView : std::uint8_t {
    nvUnknown, // no service answers: nothing is known
    nvOffline,
    nvOnline,
    nvPortal, // online, behind a sign-in portal
};

// What the main window owes the desktop while it downloads, without the window: when the machine
// is kept awake, when the launcher's progress is due, when the user is told of an end, and
// whether a download that failed on every line waits for the network.
class TDesktopDuties {
public:
    enum TActivity : std::uint8_t {
        acIdle,              // no download, or its end is being shown
        acConnecting,        // a download runs; no byte has arrived yet
        acReceiving,         // bytes flow
        acAsking,            // the stop question waits while the download goes on
        acWaitingForNetwork, // every line failed with the network gone
        acWaitingForSignIn,  // every line failed behind a sign-in portal
    };
    enum TOutcome : std::uint8_t {
        ocComplete,
        ocFailed,
        ocStopped,
    };
    enum TNotice : std::uint8_t {
        ntNone,
        ntComplete,
        ntFailed,
    };
    enum TAfterFailure : std::uint8_t {
        afFailureDialog,
        afWaitForNetwork,
        afWaitForSignIn,
    };

    // The launcher's progress goes out at most this often.
    static constexpr std::int64_t LauncherIntervalMs = 500;

    // A download starts or resumes; its first report tells the bytes already on disk.
    void Started();
    // A report of `position` at `nowMs`; true where the launcher is due an update.
    bool Progress(std::int64_t position, std::int64_t nowMs);
    void Asking();
    void Answered();
    // Every line failed: with the network gone, wait for it; where every line answered with a
    // web page (`pagesOnly`) or the system says a portal stands between, wait for the user to
    // sign in; else the failure dialog.
    TAfterFailure AfterAllLinesFailed(TNetworkView view, bool pagesOnly = false);
    // While waiting for the network: true once it may serve again. (The sign-in wait asks the
    // lines themselves, every SignInRetryMs.)
    bool MayResume(TNetworkView view) const;
    bool Waiting() const {
        return FActivity == acWaitingForNetwork || FActivity == acWaitingForSignIn;
    }
    static constexpr int SignInRetryMs = 2000;
    // The download ended; what the user is told, which depends on whether they look at the window.
    TNotice Ended(TOutcome outcome, bool windowActive);

    TActivity Activity() const { return FActivity; }
    // The machine stays awake only while bytes flow and nothing waits for the user.
    bool KeepsAwake() const { return FActivity == acReceiving; }
    bool ShowsProgress() const { return FActivity != acIdle; }

private:
    TActivity FActivity = acIdle;
    TActivity FBeforeAsking = acIdle;
    std::int64_t FStartPosition = -1;  // -1: no report yet
    std::int64_t FLauncherSentMs = -1; // -1: nothing sent in this download
};

} // namespace corvina
