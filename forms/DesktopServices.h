#pragma once

#include "forms/DesktopDuties.h"

#include <functional>
#include <memory>
#include <string>

namespace corvina {

// What the main window tells the desktop and asks of it: keep the machine awake, notify the
// user, show the progress on the task bar, say whether the network is there. Nothing here waits
// for an answer.
class TDesktopServices {
public:
    virtual ~TDesktopServices() = default;

    virtual void KeepAwake(bool awake) = 0;
    // A notification; `onClick` runs where the user clicks it.
    virtual void Notify(const std::string& summary, const std::string& body,
                        std::function<void()> onClick) = 0;
    virtual void ShowProgress(double fraction) = 0; // 0 to 1
    virtual void ClearProgress() = 0;
    virtual TNetworkView Network() = 0;
};

// A desktop that offers nothing, as a bare X server: the window behaves as it always did.
class TQuietDesktop final : public TDesktopServices {
public:
    void KeepAwake(bool) override {}
    void Notify(const std::string&, const std::string&, std::function<void()>) override {}
    void ShowProgress(double) override {}
    void ClearProgress() override {}
    TNetworkView Network() override { return nvUnknown; }
};

// The session's and the system's services on D-Bus, where they answer.
std::unique_ptr<TDesktopServices> CreateSystemDesktop();

} // namespace corvina
