// URL splitting and the percent-encoding of non-ASCII runs.

#include "public/request/UrlText.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace corvina {

namespace {

// Decodes the UTF-8 sequence that starts at Index: its code point and length. A byte that does
// not start a well-formed sequence is invalid and stands alone (length 1).
bool DecodeUtf8(std::string_view text, std::size_t index, char32_t& codePoint,
                std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(text[index]);
    length = 1;
    codePoint = b0;
    if (b0 < 0x80) {
        return true;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    if (index + need >= text.size()) {
        return false;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(text[index + k]);
        if ((b & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    codePoint = cp;
    length = need + 1;
    return true;
}

// "Above 128" for the character at Index: a code point above U+0080, or a byte that is not
// valid UTF-8 (always 0x80 or above).
bool NonAsciiAt(std::string_view text, std::size_t index, std::size_t& length) {
    char32_t cp = 0;
    const bool valid = DecodeUtf8(text, index, cp, length);
    return !valid || cp > 128;
}

int SchemeNumber(std::string_view name) {
    static const struct {
        const char* Name;
        int Number;
    } Schemes[] = {
        {"ftp", INTERNET_SCHEME_FTP},
        {"gopher", INTERNET_SCHEME_GOPHER},
        {"http", INTERNET_SCHEME_HTTP},
        {"https", INTERNET_SCHEME_HTTPS},
        {"file", INTERNET_SCHEME_FILE},
        {"news", INTERNET_SCHEME_NEWS},
        {"mailto", INTERNET_SCHEME_MAILTO},
        {"socks", INTERNET_SCHEME_SOCKS},
        {"javascript", INTERNET_SCHEME_JAVASCRIPT},
        {"vbscript", INTERNET_SCHEME_VBSCRIPT},
        {"res", INTERNET_SCHEME_RES},
    };
    for (const auto& s : Schemes) {
        if (platform::EqualNoCase(name, s.Name)) {
            return s.Number;
        }
    }
    return INTERNET_SCHEME_UNKNOWN;
}

std::uint16_t DefaultPort(int scheme) {
    switch (scheme) {
    case INTERNET_SCHEME_FTP:
        return 21;
    case INTERNET_SCHEME_GOPHER:
        return 70;
    case INTERNET_SCHEME_HTTP:
        return 80;
    case INTERNET_SCHEME_HTTPS:
        return 443;
    case INTERNET_SCHEME_SOCKS:
        return 1080;
    default:
        return 0;
    }
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Buffer sizes of the splitter: a part must fit with its terminating zero. Path and query have
// no buffer of their own: long signed URLs carry kilobytes of both, so only the whole URL is
// bounded.
constexpr std::size_t MaxScheme = 32 - 1;
constexpr std::size_t MaxHost = 256 - 1;
constexpr std::size_t MaxUser = 128 - 1;
constexpr std::size_t MaxPassword = 128 - 1;
constexpr std::size_t MaxUrl = std::size_t{64} * 1024;

} // namespace

bool IsNonAsciiChar(const std::string& text, std::size_t index) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        const bool nonAscii = NonAsciiAt(text, i, length);
        if (index < i + length) {
            return index >= i && nonAscii;
        }
        i += length;
    }
    return false;
}

std::string UrlEncodeUtf8(const std::string& text) {
    static const std::string_view Keep = "!$'()*-._@";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (IsAlpha(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) ||
            Keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%.2x", c);
            out += hex;
        }
    }
    return out;
}

std::string EncodeNonAsciiUrl(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    std::string run;
    std::size_t i = 0;
    while (i < url.size()) {
        std::size_t length = 1;
        if (NonAsciiAt(url, i, length)) {
            run.append(url, i, length);
        } else {
            if (!run.empty()) {
                out += UrlEncodeUtf8(run);
                run.clear();
            }
            out.append(url, i, length);
        }
        i += length;
    }
    if (!run.empty()) {
        out += UrlEncodeUtf8(run);
    }
    return out;
}

namespace {

// The scheme before the first colon: a letter, then letters, digits, "+", "-" and ".".
bool ReadScheme(std::string_view schemeName, TURLParts& parts) {
    if (schemeName.empty() || !IsAlpha(schemeName[0]) || schemeName.size() > MaxScheme) {
        return false;
    }
    for (char c : schemeName) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    parts.SchemeName.assign(schemeName);
    parts.Scheme = SchemeNumber(schemeName);
    parts.Port = DefaultPort(parts.Scheme);
    return true;
}

// "user[:password]@" at the front of the authority; the authority keeps what follows.
void ReadUserInfo(std::string_view& authority, TURLParts& parts) {
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return;
    }
    const std::string_view userInfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const std::size_t sep = userInfo.find(':');
    if (sep == std::string_view::npos) {
        parts.UserName.assign(userInfo);
    } else {
        parts.UserName.assign(userInfo.substr(0, sep));
        parts.Password.assign(userInfo.substr(sep + 1));
    }
}

// "host[:port]" or "[v6 address][:port]"; a port text is given only after a colon.
bool SplitHostPort(std::string_view authority, std::string_view& host,
                   std::optional<std::string_view>& port) {
    host = authority;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return false;
            }
            port = after.substr(1);
        }
        return true;
    }
    const std::size_t sep = authority.find(':');
    if (sep != std::string_view::npos) {
        host = authority.substr(0, sep);
        port = authority.substr(sep + 1);
    }
    return true;
}

// The authority after "//": user information, host and port. An empty port keeps the default.
bool ReadAuthority(std::string_view authority, bool network, TURLParts& parts) {
    ReadUserInfo(authority, parts);
    std::string_view host;
    std::optional<std::string_view> port;
    if (!SplitHostPort(authority, host, port)) {
        return false;
    }
    if (port && !port->empty()) {
        const auto value =
            port->size() <= 5 ? platform::ParseDecimal<std::uint16_t>(*port) : std::nullopt;
        if (!value) {
            return false;
        }
        parts.Port = *value;
    }
    if (host.empty() && network) {
        return false;
    }
    parts.HostName.assign(host);
    return true;
}

// The path up to the first "?" or "#"; the rest, with that mark, is the extra information.
void ReadPathAndExtra(std::string_view tail, TURLParts& parts) {
    const std::size_t extra = tail.find_first_of("?#");
    if (extra == std::string_view::npos) {
        parts.UrlPath.assign(tail);
    } else {
        parts.UrlPath.assign(tail.substr(0, extra));
        parts.ExtraInfo.assign(tail.substr(extra));
    }
}

bool FitsTheBuffers(const TURLParts& parts) {
    return parts.HostName.size() <= MaxHost && parts.UserName.size() <= MaxUser &&
           parts.Password.size() <= MaxPassword;
}

} // namespace

bool SplitUrl(const std::string& urlText, TURLParts& result) {
    result = TURLParts{};
    // The splitter reads the text up to its terminating zero.
    const std::string_view url(urlText.c_str());
    if (url.size() > MaxUrl) {
        return false;
    }
    const std::size_t colon = url.find(':');
    TURLParts parts;
    if (colon == std::string_view::npos || !ReadScheme(url.substr(0, colon), parts)) {
        return false;
    }
    std::string_view rest = url.substr(colon + 1);
    const bool network =
        parts.Scheme == INTERNET_SCHEME_HTTP || parts.Scheme == INTERNET_SCHEME_HTTPS ||
        parts.Scheme == INTERNET_SCHEME_FTP || parts.Scheme == INTERNET_SCHEME_GOPHER;
    std::string_view tail = rest; // path, query and fragment
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        if (!ReadAuthority(rest.substr(0, end), network, parts)) {
            return false;
        }
        tail = rest.substr(end);
    } else if (network) {
        return false; // "http:host" has no authority
    }
    ReadPathAndExtra(tail, parts);
    if (!FitsTheBuffers(parts)) {
        return false;
    }
    result = std::move(parts);
    return true;
}

} // namespace corvina
