/*
 * Turns the command line into a TFetchOptions, or into a text that says why it is refused.
 * ParseFetchOptions reads the arguments from left to right: switches and options with a value
 * write straight into one options object, everything else is collected as operands, and
 * WithOperands splits these into URLs and FILE and checks combinations that no single option can
 * judge. The helpers report failure as a text, where an empty one means success.
 * HideProxyPasswords walks the raw argv by the same rules afterwards, so the two walks must agree
 * on which options take a value.
 */
#include "cli/FetchOptions.h"

#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvina {

namespace fetch {

// The ranges here are written by hand: 1-16 and 0-100 have to follow MaxConnections and MaxRetries
// when those change, whereas the failure texts of ApplyCount are built from the constants.
const char* const FetchUsage =
    "usage: corvina-fetch [options] URL [URL...] FILE\n"
    "       corvina-fetch --help | --version\n"
    "Downloads URL into FILE, resuming what an earlier run left in FILE.tmp and FILE.sdc.\n"
    "Several URLs are sources of the same file, the first preferred: the others serve parts of\n"
    "it when they tell the same size and time, each over its own connections.\n"
    "FILE - writes the body of the one URL to standard output (no resume, no temporary files,\n"
    "no --connections or --retry).\n"
    "  --no-resume               start from the beginning, ignore data of an earlier run\n"
    "  --connections N           up to N connections in all (1-16), up to N/sources (rounded\n"
    "                            up, at least 4 or N) to each source; without it several\n"
    "                            URLs get 4 each and one URL goes over one connection\n"
    "  --retry N                 drop a source after N failures in a row (0-100, 0 as 1;\n"
    "                            default 5); with one URL it means 4 connections, as\n"
    "                            --connections 4\n"
    "  --proxy [http://][USER:PASSWORD@]HOST:PORT\n"
    "                            use this proxy (default: the http_proxy/https_proxy/no_proxy\n"
    "                            environment); a password here is hidden from the process list\n"
    "  --proxy-user USER:PASSWORD  log in to the proxy (the password is hidden likewise)\n"
    "  --timeout MS              give up after MS ms without progress (0: the default, 60000)\n"
    "  --max-size BYTES          refuse a file larger than BYTES (default: no limit)\n"
    "  --cacert FILE             trust the CA certificates in FILE (PEM) for HTTPS; without it\n"
    "                            CURL_CA_BUNDLE, else SSL_CERT_FILE, else the system's CAs\n"
    "  --signing-key KEY[,KEY...]|@FILE\n"
    "                            download only what a manifest signed by one of these minisign\n"
    "                            public keys describes (KEY: its \"RW...\" line; FILE: the .pub\n"
    "                            file; repeat the option for more), found at URL.meta4\n"
    "                            (signature URL.meta4.minisig), then beside the other URLs; an\n"
    "                            older release than one accepted before, or a signature past its\n"
    "                            expiry, is refused ($XDG_STATE_HOME/corvina/releases.ini)\n"
    "  --metalink FILE|URL       check the file against the manifest (Metalink 4) there, its\n"
    "                            signature at the same place + .minisig; without\n"
    "                            --signing-key it is used unsigned, for its hashes\n"
    "  --checksum sha-256=HEX    the whole file must have this SHA-256 (so must a manifest)\n"
    "  -q, --quiet               no progress and no messages, only failures\n"
    "  -v, --verbose             show the headers sent (\"> \") and received (\"< \") on\n"
    "                            standard error\n"
    "  -h, --help                show this help\n"
    "  -V, --version             show the version\n"
    "A manifest must name the file of the first URL (its last path segment, decoded).\n"
    "Progress goes to standard output (one line a second when it is not a terminal), failures\n"
    "and refused manifests to standard error.\n"
    "Exit status: 0 complete, 1 failed, 2 stopped by SIGINT or SIGTERM (partial data kept for\n"
    "the next run), 3 could not be verified (no acceptable manifest, or the file failed its\n"
    "checks), 64 bad usage (also a FILE that is a folder).\n";

// Adjacent literals are joined at compile time, so CORVINA_FETCH_VERSION must be defined by the
// build as a quoted string.
const char* const FetchVersion = "corvina-fetch " CORVINA_FETCH_VERSION "\n";

namespace {

// The last colon separates the port, so a bracketed IPv6 host such as "[::1]:8080" gives port
// 8080. An empty host is refused; beyond that the host's form is not looked at.
bool IsHostAndPort(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    auto port = platform::ParseDecimal<int>(text.substr(colon + 1));
    return port && *port > 0 && *port <= 65535;
}

// "USER:PASSWORD" → user and password; the password may hold further colons.
bool SplitCredentials(const std::string& text, std::string& user, std::string& password) {
    auto colon = text.find(':');
    // An empty user is refused, an empty password is not: "joe:" gives "joe" and "". On failure
    // both outputs keep their earlier values.
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    user = text.substr(0, colon);
    password = text.substr(colon + 1);
    return true;
}

// "[http://][USER:PASSWORD@]HOST:PORT" → HOST:PORT and the credentials.
bool ParseProxy(std::string text, TFetchOptions& o) {
    if (text.rfind("http://", 0) == 0) {
        text = text.substr(7);
    }
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    // The last "@" ends the credentials, so a password may hold one itself: "joe:a@b@host:3128"
    // gives user "joe", password "a@b" and proxy "host:3128". ProxyPasswordSpan must search the
    // same way, or it would mask the wrong bytes.
    auto at = text.rfind('@');
    if (at != std::string::npos) {
        // Without an "@" this is skipped and credentials from an earlier --proxy-user stay. With
        // one, they are replaced, so the later option wins. They are stored before the host is
        // checked, which does no harm because ParseFetchOptions drops the whole object on a
        // failure.
        if (!SplitCredentials(text.substr(0, at), o.ProxyUser, o.ProxyPassword)) {
            return false;
        }
        text = text.substr(at + 1);
    }
    if (!IsHostAndPort(text)) {
        return false;
    }
    o.Proxy = text;
    return true;
}

bool IsTrustOption(const std::string& arg) {
    return arg == "--signing-key" || arg == "--metalink" || arg == "--checksum";
}

// Shared by ParseFetchOptions and HideProxyPasswords. An option added here also needs its own
// branch in ApplyValueOption, whose last part treats whatever is left as --timeout or --max-size.
// Names are compared whole, so "--timeout=500" is not recognised.
bool TakesValue(const std::string& arg) {
    return arg == "--proxy" || arg == "--proxy-user" || arg == "--timeout" || arg == "--max-size" ||
           arg == "--cacert" || arg == "--connections" || arg == "--retry" || IsTrustOption(arg);
}

// "sha-256=HEX" (the type in any case) → HEX in lower case; empty for any other text.
std::string Sha256Checksum(const std::string& value) {
    constexpr std::string_view Type = "sha-256=";
    // The exact length, 8 + 64 = 72 characters, is tested first, so the prefix and the digits can
    // then be cut out without further bounds checks.
    if (value.size() != Type.size() + 64 ||
        !platform::EqualNoCase(std::string_view(value).substr(0, Type.size()), Type)) {
        return "";
    }
    std::string hex = value.substr(Type.size());
    for (char& c : hex) {
        // The casts to unsigned char are needed because tolower and isxdigit are undefined for
        // negative values, which a plain char holds for non-ASCII bytes.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return "";
        }
    }
    return hex;
}

// The keys of --signing-key, their lines (separated by commas) or "@" and a .pub file (two short
// lines), added to those of the option given before: "" when read, else why not.
std::string ReadSigningKeys(const std::string& value, TFetchOptions& o) {
    constexpr std::size_t KeyFileLimit = 4096;
    std::string text = value;
    // With "@" the file's content replaces the text to be parsed; otherwise the value itself is
    // parsed.
    if (value.starts_with('@') && !platform::ReadSmallFile(value.substr(1), KeyFileLimit, text)) {
        return "--signing-key: cannot read " + value.substr(1);
    }
    // Parsed into a local list first, so that keys join those of earlier --signing-key options
    // after the whole value has been accepted.
    std::vector<TMinisignKey> keys;
    if (!ParseMinisignKeys(text, keys).empty()) {
        return "--signing-key needs minisign public keys (their RW... lines, comma-separated) or "
               "@FILE";
    }
    o.SigningKeys.insert(o.SigningKeys.end(), keys.begin(), keys.end());
    return "";
}

// --signing-key, --metalink or --checksum with its value: a failure text, or empty.
std::string ApplyTrustOption(const std::string& arg, const std::optional<std::string>& v,
                             TFetchOptions& o) {
    if (arg == "--checksum") {
        // A missing value is treated as an empty one, which fails the length test in
        // Sha256Checksum. A repeated --checksum or --metalink replaces the earlier value, unlike
        // --signing-key, which adds to it.
        o.Checksum = Sha256Checksum(v.value_or(""));
        return o.Checksum.empty() ? "--checksum needs sha-256=HEX (64 hex digits)" : "";
    }
    if (arg == "--signing-key") {
        return ReadSigningKeys(v.value_or(""), o);
    }
    o.Metalink = v.value_or("");
    return o.Metalink.empty() ? "--metalink needs a FILE or URL" : "";
}

// A switch without a value: false when `arg` is none.
bool ApplySwitch(const std::string& arg, TFetchOptions& o) {
    if (arg == "--no-resume") {
        o.Resume = false;
    } else if (arg == "-q" || arg == "--quiet") {
        o.Quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
        o.Verbose = true;
    } else {
        return false;
    }
    return true;
}

// --connections or --retry with its value: a failure text, or empty.
std::string ApplyCount(const std::string& arg, const std::optional<std::string>& v,
                       TFetchOptions& o) {
    const bool connections = arg == "--connections";
    // Zero is allowed for --retry but not for --connections.
    const std::int32_t least = connections ? 1 : 0;
    const std::int32_t most = connections ? MaxConnections : MaxRetries;
    auto number = v ? platform::ParseDecimal<std::int32_t>(*v) : std::nullopt;
    if (!number || *number < least || *number > most) {
        return arg + " needs a whole number from " + std::to_string(least) + " to " +
               std::to_string(most);
    }
    (connections ? o.Connections : o.Retries) = *number;
    return "";
}

// The option `arg` with its value (none at the end of the arguments): a failure text, or empty.
std::string ApplyValueOption(const std::string& arg, const std::optional<std::string>& v,
                             TFetchOptions& o) {
    if (arg == "--proxy") {
        // The value is not echoed: it may hold a password.
        return v && ParseProxy(*v, o) ? "" : "--proxy needs [http://][USER:PASSWORD@]HOST:PORT";
    }
    if (arg == "--proxy-user") {
        return v && SplitCredentials(*v, o.ProxyUser, o.ProxyPassword)
                   ? ""
                   : "--proxy-user needs USER:PASSWORD";
    }
    if (arg == "--cacert") {
        o.CaCert = v.value_or("");
        return o.CaCert.empty() ? "--cacert needs a FILE" : "";
    }
    if (arg == "--connections" || arg == "--retry") {
        return ApplyCount(arg, v, o);
    }
    if (IsTrustOption(arg)) {
        return ApplyTrustOption(arg, v, o);
    }
    // Only --timeout and --max-size get this far. Both are read as 64-bit numbers so that a
    // timeout can be compared with the 32-bit limit before it is narrowed: 3000000000 is refused
    // as a timeout but accepted as a size.
    auto number = v ? platform::ParseDecimal<std::int64_t>(*v) : std::nullopt;
    bool timeout = arg == "--timeout";
    if (!number || *number < 0 || (timeout && *number > INT32_MAX)) {
        return arg + (timeout ? " needs milliseconds" : " needs a byte count");
    }
    if (timeout) {
        o.TimeoutMs = static_cast<std::int32_t>(*number);
    } else {
        o.MaxSize = number;
    }
    return "";
}

// The options read, completed by the operands: URLs, then FILE.
TParsedFetchOptions WithOperands(TFetchOptions o, const std::vector<std::string>& positional) {
    // Must come first: front(), back() and the iterator arithmetic below need at least two
    // operands. For A B F the URL is A, the other URLs are B and the file is F; for A F the middle
    // range is empty.
    if (positional.size() < 2) {
        return {std::nullopt, "give at least one URL and one FILE"};
    }
    o.Url = positional.front();
    o.OtherUrls.assign(positional.begin() + 1, positional.end() - 1);
    o.File = positional.back();
    const auto empty = [](const std::string& text) { return text.empty(); };
    if (std::any_of(positional.begin(), positional.end(), empty)) {
        return {std::nullopt, "URL and FILE must not be empty"};
    }
    // UsesMirrors looks at OtherUrls, so this test has to follow the assignment above; it then
    // refuses a second URL as well as the two options.
    if (o.File == "-" && UsesMirrors(o)) {
        return {std::nullopt, "FILE - takes one URL, without --connections or --retry"};
    }
    if (o.File == "-" && (UsesManifest(o) || !o.Checksum.empty())) {
        return {std::nullopt, "FILE - is not checked: no --signing-key, --metalink or --checksum"};
    }
    return {o, {}};
}

} // namespace

// Tests whether the options were given, not their values: "--connections 1" and "--retry 0" both
// count.
bool UsesMirrors(const TFetchOptions& options) {
    return !options.OtherUrls.empty() || options.Connections || options.Retries;
}

// A checksum alone does not count, which is why WithOperands tests Checksum separately.
bool UsesManifest(const TFetchOptions& options) {
    return !options.SigningKeys.empty() || !options.Metalink.empty();
}

std::vector<std::string> SourceUrls(const TFetchOptions& options) {
    std::vector<std::string> urls{options.Url};
    urls.insert(urls.end(), options.OtherUrls.begin(), options.OtherUrls.end());
    return urls;
}

// The arguments are expected without the program's name, since index 0 is already read as an
// argument. The first error ends the parse and no partly filled options are returned.
TParsedFetchOptions ParseFetchOptions(const std::vector<std::string>& args) {
    TFetchOptions o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Returned at once, so no operands are needed and later arguments are not looked at. A
            // bad option standing before --help is still reported as an error.
            o.Help = true;
            return {o, {}};
        } else if (arg == "--version" || arg == "-V") {
            o.Version = true;
            return {o, {}};
        } else if (ApplySwitch(arg, o)) {
            continue;
        } else if (TakesValue(arg)) {
            std::optional<std::string> value;
            if (i + 1 < args.size()) {
                // The next argument is taken as the value whatever it looks like, even "--" or
                // another option's name. At the end of the arguments the value stays empty and
                // ApplyValueOption decides what to report.
                value = args[++i];
            }
            std::string error = ApplyValueOption(arg, value, o);
            if (!error.empty()) {
                return {std::nullopt, error};
            }
        } else if (arg == "--") {
            // Everything after "--" is an operand, so a FILE whose name begins with a dash can be
            // given.
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option: " + arg};
        } else {
            // A lone "-" lands here because the test above asks for more than one character; as
            // the last operand it means standard output. An empty argument lands here too and is
            // refused by WithOperands.
            positional.push_back(arg);
        }
    }
    return WithOperands(o, positional);
}

std::optional<std::pair<std::size_t, std::size_t>> ProxyPasswordSpan(const std::string& option,
                                                                     const std::string& value) {
    std::string_view text = value;
    std::size_t start = 0;
    if (option == "--proxy") {
        // As ParseProxy reads it: the credentials stand before the last "@".
        start = text.starts_with("http://") ? 7 : 0;
        // The length cut off is kept in start, because the offset returned counts from the
        // beginning of the whole value.
        text.remove_prefix(start);
        const std::size_t at = text.rfind('@');
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        text = text.substr(0, at);
    } else if (option != "--proxy-user") {
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    return std::make_pair(start + colon + 1, text.size() - colon - 1);
}

void HideProxyPasswords(int argc, char** argv) {
    // Stops before the last argument, since an option there has no value to mask.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            return;
        }
        if (!TakesValue(arg)) {
            continue;
        }
        // Steps over the value of every option that takes one, not just the proxy options, so that
        // a value reading "--" or "--proxy" is not mistaken for an option.
        ++i;
        if (auto span = ProxyPasswordSpan(arg, argv[i])) {
            // Written into argv's own memory, as a changed copy would leave the process list as it
            // was. The length stays the same, so the terminating null is untouched.
            std::memset(argv[i] + span->first, '*', span->second);
        }
    }
}

} // namespace fetch

} // namespace corvina
