// Fuzz entry for the URL splitter and the non-ASCII encoder: any input must neither crash nor
// break the invariants checked here. Built with libFuzzer under clang (tools/fuzz/run-fuzz.sh) and
// replayed over the committed corpus by a plain main in the tests.

#include "public/request/UrlText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvina {

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Cleared(const TURLParts& p) {
    return p.Scheme == 0 && p.Port == 0 && p.SchemeName.empty() && p.HostName.empty() &&
           p.UserName.empty() && p.Password.empty() && p.UrlPath.empty() && p.ExtraInfo.empty();
}

void CheckSplit(const std::string& url) {
    TURLParts parts;
    parts.HostName = "stale";
    if (!SplitUrl(url, parts)) {
        Check(Cleared(parts));
        return;
    }
    const std::string text(url.c_str()); // the splitter stops at a zero byte
    Check(!parts.SchemeName.empty() && parts.SchemeName.size() <= 31);
    Check(text.compare(0, parts.SchemeName.size(), parts.SchemeName) == 0);
    Check(text[parts.SchemeName.size()] == ':');
    Check(parts.HostName.size() <= 255 && parts.UserName.size() <= 127 &&
          parts.Password.size() <= 127 && text.size() <= std::size_t{64} * 1024);
    Check(parts.ExtraInfo.empty() || parts.ExtraInfo[0] == '?' || parts.ExtraInfo[0] == '#');
    Check(parts.UrlPath.find_first_of("?#") == std::string::npos);
    // Path and extra information are the URL's tail, unchanged.
    const std::string tail = parts.UrlPath + parts.ExtraInfo;
    Check(text.size() >= tail.size() &&
          text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
    if (parts.Scheme == INTERNET_SCHEME_HTTP || parts.Scheme == INTERNET_SCHEME_HTTPS) {
        Check(!parts.HostName.empty());
        Check(parts.UrlPath.empty() || parts.UrlPath[0] == '/');
    }
}

} // namespace

// C linkage keeps the entry point's symbol name global.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    CheckSplit(url);

    const std::string encoded = EncodeNonAsciiUrl(url);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c >= 0x80) { // only U+0080 passes through unencoded
            Check(c == 0xC2 && i + 1 < encoded.size() &&
                  static_cast<unsigned char>(encoded[i + 1]) == 0x80);
            ++i;
        }
    }
    Check(EncodeNonAsciiUrl(encoded) == encoded);
    CheckSplit(encoded);

    const std::string plus = UrlEncodeUtf8(url);
    for (char c : plus) {
        Check(c != ' ' && static_cast<unsigned char>(c) < 0x80);
    }
    if (size > 0) {
        IsNonAsciiChar(url, data[0] % size);
    }
    return 0;
}

} // namespace corvina
