/*
 * Answers requests as a sign-in portal until SignIn() is called, then serves the package on the
 * same paths. One handler takes them all and reads the atomic members, which a test may change
 * while the server's threads run.
 */
#include "tests/support/SignInPortal.h"

#include <chrono>
#include <thread>
#include <utility>

namespace corvina {

namespace testing {

std::string TSignInPortal::Page() {
    std::string page = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>"
                       "<form action=\"/portal/accept\" method=\"post\">"
                       "<input type=\"submit\" value=\"Accept\"></form>";
    // The closing tags are 14 bytes long: padding to 1870 and adding them gives 1884.
    page.resize(1884 - 14, ' ');
    return page + "</body></html>";
}

TSignInPortal::TSignInPortal(bool redirect, std::string package)
    : FRedirect(redirect), FPackage(std::move(package)) {
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        ++FRequests;
        if (FSignedIn) {
            res.set_header("Accept-Ranges", "bytes");
            res.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
            res.set_content(FPackage, "application/octet-stream"); // httplib serves ranges
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FPageDelayMs.load()));
        // The page's own path is exempt, or a client following the 302 would go round in a loop.
        if (FRedirect && req.path != PagePath) {
            res.set_redirect(PageUrl(), 302);
        } else {
            res.set_content(Page(), "text/html; charset=utf-8");
        }
    };
    // httplib answers HEAD through the GET routes too, so both are counted.
    FServer.Routes().Get(".*", handler);
    FServer.Start();
}

} // namespace testing

} // namespace corvina
