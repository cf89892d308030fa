#pragma once

// The client's header trace, watched while a request runs for what its last answer said: the
// status, whether it is a web page (Content-Type text/html or application/xhtml+xml: a sign-in
// portal's, where a file was asked for) and the last redirect's target. The hook the client had
// is called on as before, and put back when this object goes.

#include "public/face/HttpClientIntf.h"

#include <string>

namespace corvina {

class TAnswerWatch {
public:
    explicit TAnswerWatch(IHttpClient& client);
    ~TAnswerWatch();
    TAnswerWatch(const TAnswerWatch&) = delete;
    TAnswerWatch& operator=(const TAnswerWatch&) = delete;

    int Status() const { return FStatus; }
    // The last answer so far is a 200 web page.
    bool WebPage() const { return FWebPage && FStatus == 200; }
    // Where that page is: the last redirect's target, else `asked`.
    std::string PageUrl(const std::string& asked) const;

private:
    void Watch(const std::string& line);

    IHttpClient& FClient;
    THttpHeaderTraceEvent FBefore;
    int FStatus = 0;
    bool FWebPage = false;
    std::string FLocation;
};

} // namespace corvina
