#pragma once

#include "cli/FetchOptions.h"
#include "public/face/ByteStream.h"
#include "public/face/HttpClientIntf.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvina {

namespace fetch {

// The response stream of a download to a descriptor (standard output): body bytes go out as
// they come, none is held. The client appends its failure text at the end of the stream: from
// a seek to the end on, writes are kept apart as FailureText(). A body that would grow beyond
// the limit is refused (EFBIG) and LimitHit() is set. Where `refuse` says so at the first body
// byte (the answer is a web page), nothing is written (EPROTO) and Refused() is set.
class TDescriptorBodyStream final : public IByteStream {
public:
    TDescriptorBodyStream(int fd, std::optional<std::int64_t> maxSize,
                          std::function<bool()> refuse = {})
        : FFd(fd), FMaxSize(maxSize), FRefuse(std::move(refuse)) {}

    int Stat(std::int64_t& size) override;
    int Read(void* buffer, std::size_t count, std::size_t& readCount) override;
    int Write(const void* buffer, std::size_t count, std::size_t& written) override;
    int SetSize(std::int64_t size) override;
    int Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) override;

    const std::string& FailureText() const { return FFailureText; }
    bool LimitHit() const { return FLimitHit; }
    bool Refused() const { return FRefused; }

private:
    int FFd;
    std::optional<std::int64_t> FMaxSize;
    std::function<bool()> FRefuse;
    bool FRefused = false;
    std::int64_t FWritten = 0;
    bool FAtEnd = false;
    bool FLimitHit = false;
    std::string FFailureText;
};

// FILE "-": a plain GET whose body goes to standard output; failures go to standard error.
// Returns the exit status: 0 complete, 1 failed.
int FetchToStdout(IHttpClient& client, const TFetchOptions& options);

} // namespace fetch

} // namespace corvina
