#include "tools/fetch/FetchOptions.h"

#include "tools/mirror/NumberText.h"

#include <cstdint>

namespace fetch {

const char* const kFetchUsage =
    "usage: corvina-fetch [--no-resume] [--proxy HOST:PORT] [--timeout MS] [--max-size BYTES]\n"
    "                     URL FILE\n"
    "Exit status: 0 complete, 1 failed, 2 stopped by SIGINT or SIGTERM (partial data kept for\n"
    "the next run), 64 bad usage.\n";

namespace {

bool IsHostAndPort(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    auto port = tooltext::ParseInteger<int>(text.substr(colon + 1));
    return port && *port > 0 && *port <= 65535;
}

} // namespace

TParsedFetchOptions ParseFetchOptions(const std::vector<std::string>& args) {
    TFetchOptions o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--no-resume") {
            o.Resume = false;
        } else if (arg == "--proxy") {
            auto v = value();
            if (!v || !IsHostAndPort(*v)) {
                return {std::nullopt, "--proxy needs HOST:PORT"};
            }
            o.Proxy = *v;
        } else if (arg == "--timeout" || arg == "--max-size") {
            auto v = value();
            auto number = v ? tooltext::ParseInteger<std::int64_t>(*v) : std::nullopt;
            bool timeout = arg == "--timeout";
            if (!number || *number < 0 || (timeout && *number > INT32_MAX)) {
                return {std::nullopt,
                        arg + (timeout ? " needs milliseconds" : " needs a byte count")};
            }
            if (timeout) {
                o.TimeoutMs = static_cast<std::int32_t>(*number);
            } else {
                o.MaxSize = number;
            }
        } else if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "unknown option: " + arg};
        } else {
            positional.push_back(arg);
        }
    }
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

} // namespace fetch
