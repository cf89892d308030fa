#include "public/request/SmallGet.h"

#include "public/request/AnswerWatch.h"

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

} // namespace

TSmallGet GetSmall(IHttpClient& client, const std::string& url, std::size_t limit) {
    auto body = std::make_shared<TLimitedBody>(limit);
    TAnswerWatch watch(client);
    const bool got = client.Get(url, nullptr, nullptr, body);
    TSmallGet result;
    result.Status = watch.Status();
    if (watch.WebPage()) { // an error's page is an error, not a portal's
        result.WebPage = watch.PageUrl(url);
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
