#include "public/request/SmallGet.h"

#include "platform/Text.h"
#include "public/request/HttpValues.h"

#include <cerrno>
#include <memory>
#include <string_view>

namespace corvina {

namespace {

// The body up to a limit; a write beyond it fails with EFBIG. The client appends its failure
// text after a seek to the end: from then on writes are kept apart, unlimited.
class TLimitedBody final : public IByteStream {
public:
    explicit TLimitedBody(std::size_t limit) : FLimit(limit) {}

    int Stat(std::int64_t& size) override {
        size = static_cast<std::int64_t>(FBody.size());
        return 0;
    }
    int Read(void*, std::size_t, std::size_t& readCount) override {
        readCount = 0;
        return EBADF;
    }
    int Write(const void* buffer, std::size_t count, std::size_t& written) override;
    int SetSize(std::int64_t size) override {
        FBody.resize(static_cast<std::size_t>(size));
        return 0;
    }
    int Seek(std::int64_t, TSeekOrigin origin, std::int64_t* newPosition) override {
        FAtEnd = origin == soEnd;
        if (newPosition != nullptr) {
            *newPosition = static_cast<std::int64_t>(FBody.size());
        }
        return 0;
    }

    std::string& Body() { return FBody; }
    const std::string& FailureText() const { return FFailureText; }
    bool TooLarge() const { return FTooLarge; }

private:
    std::size_t FLimit;
    bool FAtEnd = false;
    bool FTooLarge = false;
    std::string FBody;
    std::string FFailureText;
};

int TLimitedBody::Write(const void* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    std::string& into = FAtEnd ? FFailureText : FBody;
    if (!FAtEnd && count > FLimit - FBody.size()) {
        FTooLarge = true;
        return EFBIG;
    }
    into.append(static_cast<const char*>(buffer), count);
    written = count;
    return 0;
}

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

// The client's header trace, watched for the status of the last answer while a request runs,
// and handed on to the hook the client had; that hook is put back when this object goes.
class TStatusWatch {
public:
    explicit TStatusWatch(IHttpClient& client)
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
    ~TStatusWatch() { FClient.SetOnHeaderTrace(FBefore); }
    TStatusWatch(const TStatusWatch&) = delete;
    TStatusWatch& operator=(const TStatusWatch&) = delete;

    int Status() const { return FStatus; }
    bool WebPage() const { return FWebPage; }
    const std::string& Location() const { return FLocation; }

private:
    // A status line begins an answer; of its headers, the type and a redirect's target count.
    void Watch(const std::string& line) {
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
        } else if (platform::EqualNoCase(name, "Location") &&
                   value.find("://") != std::string::npos) {
            FLocation = value;
        }
    }

    IHttpClient& FClient;
    THttpHeaderTraceEvent FBefore;
    int FStatus = 0;
    bool FWebPage = false;
    std::string FLocation;
};

} // namespace

TSmallGet GetSmall(IHttpClient& client, const std::string& url, std::size_t limit) {
    auto body = std::make_shared<TLimitedBody>(limit);
    TStatusWatch watch(client);
    const bool got = client.Get(url, nullptr, nullptr, body);
    TSmallGet result;
    result.Status = watch.Status();
    if (watch.WebPage() && result.Status == 200) { // an error's page is an error
        result.WebPage = watch.Location().empty() ? url : watch.Location();
    }
    if (result.Status != 0 && result.Status != 200) {
        // An error page, whatever its size.
        result.Failure = "HTTP " + std::to_string(result.Status);
    } else if (body->TooLarge()) {
        result.TooLarge = true;
    } else if (!got) {
        result.Failure = body->FailureText().empty() ? "request failed" : body->FailureText();
    } else {
        // The client takes a 206 as well, which a plain GET should not get.
        result.Ok = result.Status == 200;
        result.Failure = result.Ok ? "" : "HTTP " + std::to_string(result.Status);
        result.Body = std::move(body->Body());
    }
    return result;
}

} // namespace corvina
