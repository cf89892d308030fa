#include "public/request/AnswerWatch.h"

#include "platform/Text.h"
#include "public/request/HttpValues.h"

#include <string_view>

namespace corvina {

namespace {

// The status code of a received status line ("HTTP/1.1 404 Not Found"); 0 for other lines.
int StatusOfLine(std::string_view line) {
    if (!line.starts_with("HTTP/")) {
        return 0;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    return platform::ParseDecimal<int>(line.substr(blank + 1, 3)).value_or(0);
}

} // namespace

TAnswerWatch::TAnswerWatch(IHttpClient& client)
    : FClient(client), FBefore(client.GetOnHeaderTrace()) {
    client.SetOnHeaderTrace([this](bool outgoing, const std::string& line) {
        if (!outgoing) {
            Watch(line);
        }
        if (FBefore) {
            FBefore(outgoing, line);
        }
    });
}

TAnswerWatch::~TAnswerWatch() {
    FClient.SetOnHeaderTrace(FBefore);
}

std::string TAnswerWatch::PageUrl(const std::string& asked) const {
    return FLocation.empty() ? asked : FLocation;
}

// A status line begins an answer; of its headers, the type and a redirect's target count.
void TAnswerWatch::Watch(const std::string& line) {
    if (const int status = StatusOfLine(line); status != 0) {
        FStatus = status;
        FWebPage = false;
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    std::string value = line.substr(colon + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    const std::string name = line.substr(0, colon);
    if (platform::EqualNoCase(name, "Content-Type")) {
        FWebPage = IsWebPageType(value);
    } else if (platform::EqualNoCase(name, "Location") && value.find("://") != std::string::npos) {
        FLocation = value;
    }
}

} // namespace corvina
