#include "tools/mirror/MirrorOptions.h"

#include "platform/Text.h"

#include <functional>
#include <map>

namespace corvina {

namespace mirror {

const char* const KMirrorUsage =
    "usage: corvina-mirror (--file FILE | --package SIZE) [--path URLPATH] [--port N]\n"
    "                      [--mtime UNIXSECONDS] [--drop-after N [--drop-count K]]\n"
    "                      [--stall-after N] [--ignore-range] [--no-content-length]\n"
    "                      [--no-last-modified] [--status CODE] [--rate BYTES_PER_SECOND]\n"
    "                      [--log FILE]\n"
    "       corvina-mirror --package SIZE --write FILE [--from OFFSET] [--to OFFSET]\n"
    "       corvina-mirror --package SIZE --verify FILE [--from OFFSET]\n"
    "SIZE and offsets take the suffixes K, M and G (1024-based).\n";

std::optional<std::uint64_t> ParseSize(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t unit = 1;
    std::string digits = text;
    switch (text.back()) {
    case 'K':
        unit = 1ull << 10;
        break;
    case 'M':
        unit = 1ull << 20;
        break;
    case 'G':
        unit = 1ull << 30;
        break;
    default:
        break;
    }
    if (unit != 1) {
        digits.pop_back();
    }
    auto value = platform::ParseDecimal<std::uint64_t>(digits);
    if (!value || *value > UINT64_MAX / unit) {
        return std::nullopt;
    }
    return *value * unit;
}

TParsedOptions ParseMirrorOptions(const std::vector<std::string>& args) {
    TMirrorOptions o;
    std::string error;
    auto fail = [&](std::string text) {
        if (error.empty()) {
            error = std::move(text);
        }
    };
    auto size = [&](const std::string& name, const std::string& v) {
        auto parsed = ParseSize(v);
        if (!parsed) {
            fail("bad value for " + name + ": " + v);
        }
        return parsed.value_or(0);
    };

    using Setter = std::function<void(const std::string& name, const std::string& value)>;
    const std::map<std::string, Setter> withValue = {
        {"--file", [&](auto&, auto& v) { o.File = v; }},
        {"--package", [&](auto& n, auto& v) { o.PackageSize = size(n, v); }},
        {"--path",
         [&](auto& n, auto& v) {
             if (v.empty() || v.front() != '/') {
                 fail(n + " must start with /");
             }
             o.UrlPath = v;
         }},
        {"--port",
         [&](auto& n, auto& v) {
             auto p = platform::ParseDecimal<int>(v);
             if (!p || *p < 0 || *p > 65535) {
                 fail("bad value for " + n + ": " + v);
             }
             o.Port = p.value_or(0);
         }},
        {"--mtime",
         [&](auto& n, auto& v) {
             o.MTime = platform::ParseDecimal<std::int64_t>(v);
             if (!o.MTime) {
                 fail("bad value for " + n + ": " + v);
             }
         }},
        {"--drop-after", [&](auto& n, auto& v) { o.DropAfter = size(n, v); }},
        {"--drop-count", [&](auto& n, auto& v) { o.DropCount = size(n, v); }},
        {"--stall-after", [&](auto& n, auto& v) { o.StallAfter = size(n, v); }},
        {"--status",
         [&](auto& n, auto& v) {
             auto s = platform::ParseDecimal<int>(v);
             if (!s || *s < 100 || *s > 599) {
                 fail("bad value for " + n + ": " + v);
             }
             o.Status = s.value_or(0);
         }},
        {"--rate", [&](auto& n, auto& v) { o.Rate = size(n, v); }},
        {"--log", [&](auto&, auto& v) { o.LogFile = v; }},
        {"--write",
         [&](auto&, auto& v) {
             o.Mode = TMirrorOptions::TMode::Write;
             o.Target = v;
         }},
        {"--verify",
         [&](auto&, auto& v) {
             o.Mode = TMirrorOptions::TMode::Verify;
             o.Target = v;
         }},
        {"--from", [&](auto& n, auto& v) { o.From = size(n, v); }},
        {"--to", [&](auto& n, auto& v) { o.To = size(n, v); }},
    };
    const std::map<std::string, bool*> flags = {
        {"--ignore-range", &o.IgnoreRange},
        {"--no-content-length", &o.NoContentLength},
        {"--no-last-modified", &o.NoLastModified},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto f = flags.find(arg); f != flags.end()) {
            *f->second = true;
        } else if (auto s = withValue.find(arg); s != withValue.end()) {
            if (i + 1 >= args.size()) {
                fail(arg + " needs a value");
                break;
            }
            s->second(arg, args[++i]);
        } else {
            fail("unknown argument: " + arg);
        }
    }

    if (o.File.empty() == !o.PackageSize.has_value()) {
        fail("give exactly one of --file and --package");
    }
    if (o.Mode != TMirrorOptions::TMode::Serve && !o.PackageSize) {
        fail("--write and --verify need --package");
    }
    if (o.PackageSize) {
        std::uint64_t to = o.To.value_or(*o.PackageSize);
        if (to > *o.PackageSize || o.From > to) {
            fail("--from and --to must lie within the package");
        }
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {o, {}};
}

} // namespace mirror

} // namespace corvina
