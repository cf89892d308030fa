/*
 * Streams one download to standard output, with the client writing into a TDescriptorBodyStream
 * that passes each block on to the descriptor. The stream records why it refused a block, and
 * FetchToStdout reads those flags after Get returns to choose the message and exit status.
 */
#include "cli/StdoutBody.h"

#include "cli/FetchReporter.h"
#include "public/face/FailureTexts.h"
#include "public/request/AnswerWatch.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace corvina {

namespace fetch {

int TDescriptorBodyStream::Stat(std::int64_t& size) {
    size = FWritten;
    return 0;
}

int TDescriptorBodyStream::Read(void*, std::size_t, std::size_t& readCount) {
    readCount = 0;
    return EBADF;
}

int TDescriptorBodyStream::Write(const void* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    // Tested first, so failure text counts neither towards the size limit nor as body bytes.
    if (FAtEnd) {
        FFailureText.append(static_cast<const char*>(buffer), count);
        written = count;
        return 0;
    }
    // Asked only while nothing has gone out, since bytes already written cannot be taken back.
    if (FWritten == 0 && FRefuse && FRefuse()) {
        FRefused = true;
        return EPROTO;
    }
    // A block that would cross the limit is refused whole: with a limit of 100 and 90 written, 10
    // more bytes pass but 20 are refused.
    if (FMaxSize && FWritten + static_cast<std::int64_t>(count) > *FMaxSize) {
        FLimitHit = true;
        return EFBIG;
    }
    const char* bytes = static_cast<const char*>(buffer);
    // write() may take only part of a block, so the loop goes on from what was taken. On an error,
    // written still tells how much went out.
    while (written < count) {
        const ssize_t n = ::write(FFd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        written += static_cast<std::size_t>(n);
        FWritten += n;
    }
    return 0;
}

// Standard output is not cut: the shell has made it empty (or appends to it on purpose).
int TDescriptorBodyStream::SetSize(std::int64_t) {
    return 0;
}

int TDescriptorBodyStream::Seek(std::int64_t, TSeekOrigin origin, std::int64_t* newPosition) {
    // Nothing moves: the origin only selects where later writes go, and a seek to any other origin
    // switches back to the body.
    FAtEnd = origin == soEnd;
    if (newPosition != nullptr) {
        *newPosition = FWritten;
    }
    return 0;
}

// A web page (a sign-in portal's) is never the file: not a byte of it goes out.
int FetchToStdout(IHttpClient& client, const TFetchOptions& options) {
    TAnswerWatch watch(client);
    // The callback holds watch by reference, so the stream must not be written to after this
    // function returns.
    auto body = std::make_shared<TDescriptorBodyStream>(STDOUT_FILENO, options.MaxSize,
                                                        [&watch] { return watch.WebPage(); });
    const bool got = client.Get(options.Url, nullptr, nullptr, body);
    // A page with an empty body gives Write no byte to refuse, so a successful Get is checked as
    // well.
    if (body->Refused() || (got && watch.WebPage())) {
        std::fprintf(stderr, "%s\n", SignInPageHint(watch.PageUrl(options.Url)).c_str());
        return ExitStatusOf(TFailureKind::WebPage);
    }
    if (got) {
        return 0;
    }
    // LimitHit is set only where a limit exists, which makes reading MaxSize here valid.
    if (body->LimitHit()) {
        std::fprintf(stderr, "%s\n%s\n", SizeLimit, SizeLimitHint(*options.MaxSize).c_str());
    } else {
        const std::string& text = body->FailureText();
        std::fprintf(stderr, "%s\n", text.empty() ? "download failed" : text.c_str());
    }
    return 1;
}

} // namespace fetch

} // namespace corvina
