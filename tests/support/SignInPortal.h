#pragma once

// A network's sign-in portal, as hotels and ISPs run them: every request on it (any path, HEAD
// or GET) is answered with the sign-in page (200 text/html), or with a 302 to that page. A line
// URL pointed at it is a line on such a network. Serving can be switched off, after which every
// path serves `package` as a plain file: the user has signed in.

#include "tests/support/LoopbackServer.h"

#include <atomic>
#include <string>

namespace corvina {

namespace testing {

class TSignInPortal {
public:
    static constexpr char PagePath[] = "/portal/login";
    // The page; its size is its own (1,884 bytes), not the package's.
    static std::string Page();

    // `redirect`: every path but the page's gets a 302 to it.
    explicit TSignInPortal(bool redirect = false, std::string package = {});

    std::string Host() const { return FServer.Host(); }
    std::string Url(const std::string& path = "/file") const { return FServer.Url(path); }
    std::string PageUrl() const { return FServer.Url(PagePath); }
    // Once signed in, every path serves the package (200 application/octet-stream, ranges).
    void SignIn() { FSignedIn = true; }
    // The page comes this late, as from a portal far away or busy.
    void SetPageDelayMs(int ms) { FPageDelayMs = ms; }
    int Requests() const { return FRequests; }

private:
    TLoopbackServer FServer;
    const bool FRedirect;
    const std::string FPackage;
    std::atomic<bool> FSignedIn{false};
    std::atomic<int> FRequests{0};
    std::atomic<int> FPageDelayMs{0};
};

} // namespace testing

} // namespace corvina
