/*
 * Turns the arguments of corvina-fetch into a TFetchOptions or a text saying what is wrong.
 * ParseFetchOptions walks the arguments once, hands options with a value to ApplyValueOption and
 * collects the rest as operands, which WithOperands checks at the end. Any failure discards the
 * options read so far, so helpers may leave them half filled.
 */
#include "tools/fetch/FetchOptions.h"

#include "platform/Text.h"

#include <cstdint>

namespace corvina {

namespace fetch {

// A const at namespace scope is normally private to its file; the extern declaration in the header
// is what lets main use this one and FetchVersion.
const char* const FetchUsage =
    "usage: corvina-fetch [--no-resume] [--proxy [http://][USER:PASSWORD@]HOST:PORT]\n"
    "                     [--proxy-user USER:PASSWORD] [--timeout MS] [--max-size BYTES]\n"
    "                     URL FILE\n"
    "       corvina-fetch --help | --version\n"
    "Without --proxy the http_proxy/https_proxy/no_proxy environment applies. A timeout of 0\n"
    "means the default of 60000 ms. Progress goes to standard output (one line a second when it\n"
    "is not a terminal), failures to standard error.\n"
    "Exit status: 0 complete, 1 failed, 2 stopped by SIGINT or SIGTERM (partial data kept for\n"
    "the next run), 64 bad usage.\n";

// The pieces are joined at compile time, so the macro must expand to a string literal.
const char* const FetchVersion = "corvina-fetch " CORVINA_FETCH_VERSION "\n";

namespace {

bool IsHostAndPort(const std::string& text) {
    // The last colon marks the port, so a host with colons of its own, as in [::1]:8080, is split
    // correctly. ":8080", "proxy" and "proxy:70000" are all refused.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    auto port = platform::ParseDecimal<int>(text.substr(colon + 1));
    return port && *port > 0 && *port <= 65535;
}

// "USER:PASSWORD" → user and password; the password may hold further colons.
bool SplitCredentials(const std::string& text, std::string& user, std::string& password) {
    // Splitting at the first colon turns "ann:a:b" into "ann" and "a:b". An empty user is refused,
    // an empty password is accepted, and on failure both outputs stay unchanged.
    auto colon = text.find(':');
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
    // The last @ ends the credentials, so a password may contain one: "ann:p@q@host:80" gives the
    // password "p@q". Without an @, credentials set earlier by --proxy-user stay in force.
    auto at = text.rfind('@');
    if (at != std::string::npos) {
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

// A name added here also needs its branch in ApplyValueOption, which treats whatever it does not
// recognise as --max-size.
bool TakesValue(const std::string& arg) {
    return arg == "--proxy" || arg == "--proxy-user" || arg == "--timeout" || arg == "--max-size";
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
    auto number = v ? platform::ParseDecimal<std::int64_t>(*v) : std::nullopt;
    bool timeout = arg == "--timeout";
    // The timeout is stored in 32 bits, so 3000000000 is refused for it but accepted as a byte
    // count. Zero passes for both.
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

// The options read, completed by the two operands URL and FILE.
TParsedFetchOptions WithOperands(TFetchOptions o, const std::vector<std::string>& positional) {
    if (positional.size() != 2) {
        return {std::nullopt, "give one URL and one FILE"};
    }
    o.Url = positional[0];
    o.File = positional[1];
    if (o.Url.empty() || o.File.empty()) {
        return {std::nullopt, "URL and FILE must not be empty"};
    }
    return {o, {}};
}

} // namespace

TParsedFetchOptions ParseFetchOptions(const std::vector<std::string>& args) {
    TFetchOptions o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help and version end the parsing at once: later arguments are not looked at and no
        // operands are needed. An error in an earlier argument still comes first.
        if (arg == "--help" || arg == "-h") {
            o.Help = true;
            return {o, {}};
        } else if (arg == "--version") {
            o.Version = true;
            return {o, {}};
        } else if (arg == "--no-resume") {
            o.Resume = false;
        } else if (TakesValue(arg)) {
            std::optional<std::string> value;
            if (i + 1 < args.size()) {
                // The next argument is taken as the value whatever it looks like, so "--timeout
                // --help" fails as a bad number and shows no help.
                value = args[++i];
            }
            std::string error = ApplyValueOption(arg, value, o);
            if (!error.empty()) {
                return {std::nullopt, error};
            }
        } else if (arg == "--") {
            // Everything after "--" is an operand, even with a leading dash; if "--" comes last,
            // nothing is added.
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            // A lone "-" is too short for this test and counts as an operand.
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option: " + arg};
        } else {
            positional.push_back(arg);
        }
    }
    return WithOperands(o, positional);
}

} // namespace fetch

} // namespace corvina
