/*
 * Turns the command line into a TMirrorOptions or a single error text. ParseMirrorOptions walks
 * the arguments once, looks them up in a table of flags and then in a table of options with a
 * value, and lets the entry found store into a shared TOptionReader. Setters report trouble
 * through the reader and parsing goes on, so a placeholder may be stored after a failure; the
 * options are handed out only when no error was recorded. Rules between options wait until the
 * loop is over, because arguments may come in any order.
 */
#include "tools/mirror/MirrorOptions.h"

#include "platform/Text.h"
#include "public/request/DateTime.h"

#include <functional>
#include <map>

namespace corvina {

namespace mirror {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file. The text is kept by hand, so a new entry in
// ValueOptions or FlagOptions needs its line here too.
const char* const MirrorUsage =
    "usage: corvina-mirror (--file FILE | --package SIZE) [--path URLPATH] [--port N]\n"
    "                      [--mtime UNIXSECONDS] [--drop-after N [--drop-count K]]\n"
    "                      [--stall-after N] [--down-after N] [--ignore-range]\n"
    "                      [--no-content-length] [--no-last-modified] [--status CODE]\n"
    "                      [--rate BYTES_PER_SECOND] [--log FILE]\n"
    "                      [--manifest FILE [--signature FILE]]\n"
    "                      [--manifest-fault missing|html|tampered]\n"
    "       corvina-mirror --package SIZE --write FILE [--from OFFSET] [--to OFFSET]\n"
    "       corvina-mirror --package SIZE --verify FILE [--from OFFSET]\n"
    "       corvina-mirror --package SIZE [--path URLPATH] --write-manifest FILE\n"
    "                      [--published RFC3339]\n"
    "SIZE and offsets take the suffixes K, M and G (1024-based).\n"
    "--manifest and --signature are served at URLPATH.meta4 and URLPATH.meta4.minisig;\n"
    "--manifest-fault serves none, an HTML page in place of both, or the manifest with its\n"
    "hash changed. --write-manifest writes the generated package's manifest (named after the\n"
    "last part of URLPATH, published now or at --published) for minisign to sign.\n";

// The suffix is case-sensitive: only a capital K, M or G is stripped, and whatever is left must
// parse as a decimal number. "4K" becomes 4 * 1024 = 4096.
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
    // Dividing the limit instead of multiplying the value keeps the test itself from overflowing.
    // With G the largest accepted number is 17179869183, so "17179869184G" is refused rather than
    // wrapping to 0.
    if (!value || *value > UINT64_MAX / unit) {
        return std::nullopt;
    }
    return *value * unit;
}

namespace {

// The options read so far and the first failure.
struct TOptionReader {
    TMirrorOptions Options;
    std::string Error;

    // The first failure wins, so a later error, perhaps only a consequence of it, cannot hide the
    // cause.
    void Fail(std::string text) {
        if (Error.empty()) {
            Error = std::move(text);
        }
    }
    void BadValue(const std::string& name, const std::string& value) {
        Fail("bad value for " + name + ": " + value);
    }
    std::uint64_t Size(const std::string& name, const std::string& value) {
        auto parsed = ParseSize(value);
        if (!parsed) {
            BadValue(name, value);
        }
        // The 0 after a failure is only a placeholder: the recorded error makes ParseMirrorOptions
        // drop the options.
        return parsed.value_or(0);
    }
    // Both bounds are inclusive. A number outside them is still returned, which does no harm
    // because BadValue has already doomed the result.
    int Ranged(const std::string& name, const std::string& value, int low, int high) {
        auto parsed = platform::ParseDecimal<int>(value);
        if (!parsed || *parsed < low || *parsed > high) {
            BadValue(name, value);
        }
        return parsed.value_or(0);
    }
};

using TSetter = std::function<void(TOptionReader& r, const std::string& n, const std::string& v)>;

void SetPublished(TOptionReader& r, const std::string& name, const std::string& value) {
    std::int64_t seconds = 0;
    if (!ParseRfc3339(value, seconds)) {
        r.BadValue(name, value);
    }
    r.Options.Published = seconds;
}

void SetManifestFault(TOptionReader& r, const std::string& name, const std::string& value) {
    static const std::map<std::string, TManifestFault> Faults = {
        {"missing", TManifestFault::Missing},
        {"html", TManifestFault::Html},
        {"tampered", TManifestFault::Tampered},
    };
    // The lookup is exact. "none" is not a key, so the default can be had only by leaving the
    // option out.
    const auto fault = Faults.find(value);
    if (fault == Faults.end()) {
        r.BadValue(name, value);
        return;
    }
    r.Options.ManifestFault = fault->second;
}

// The options that take a value, each with what it sets.
const std::map<std::string, TSetter>& ValueOptions() {
    static const std::map<std::string, TSetter> Setters = {
        {"--file", [](auto& r, auto&, auto& v) { r.Options.File = v; }},
        {"--package", [](auto& r, auto& n, auto& v) { r.Options.PackageSize = r.Size(n, v); }},
        {"--path",
         [](auto& r, auto& n, auto& v) {
             // The empty test must come first, since front() on an empty string is undefined.
             if (v.empty() || v.front() != '/') {
                 r.Fail(n + " must start with /");
             }
             r.Options.UrlPath = v;
         }},
        {"--port", [](auto& r, auto& n, auto& v) { r.Options.Port = r.Ranged(n, v, 0, 65535); }},
        {"--mtime",
         [](auto& r, auto& n, auto& v) {
             // Stored as an optional, so that a given 0 stays distinct from no option at all,
             // where the server falls back to the body's own time.
             r.Options.MTime = platform::ParseDecimal<std::int64_t>(v);
             if (!r.Options.MTime) {
                 r.BadValue(n, v);
             }
         }},
        {"--drop-after", [](auto& r, auto& n, auto& v) { r.Options.DropAfter = r.Size(n, v); }},
        {"--drop-count", [](auto& r, auto& n, auto& v) { r.Options.DropCount = r.Size(n, v); }},
        {"--stall-after", [](auto& r, auto& n, auto& v) { r.Options.StallAfter = r.Size(n, v); }},
        {"--down-after", [](auto& r, auto& n, auto& v) { r.Options.DownAfter = r.Size(n, v); }},
        {"--status",
         [](auto& r, auto& n, auto& v) { r.Options.Status = r.Ranged(n, v, 100, 599); }},
        {"--rate", [](auto& r, auto& n, auto& v) { r.Options.Rate = r.Size(n, v); }},
        {"--log", [](auto& r, auto&, auto& v) { r.Options.LogFile = v; }},
        {"--write",
         [](auto& r, auto&, auto& v) {
             // The three options that select a mode share Mode and Target, so the last one on the
             // command line decides both.
             r.Options.Mode = TMirrorOptions::TMode::Write;
             r.Options.Target = v;
         }},
        {"--verify",
         [](auto& r, auto&, auto& v) {
             r.Options.Mode = TMirrorOptions::TMode::Verify;
             r.Options.Target = v;
         }},
        {"--write-manifest",
         [](auto& r, auto&, auto& v) {
             r.Options.Mode = TMirrorOptions::TMode::WriteManifest;
             r.Options.Target = v;
         }},
        {"--published", SetPublished},
        {"--manifest", [](auto& r, auto&, auto& v) { r.Options.ManifestFile = v; }},
        {"--signature", [](auto& r, auto&, auto& v) { r.Options.SignatureFile = v; }},
        {"--manifest-fault", SetManifestFault},
        {"--from", [](auto& r, auto& n, auto& v) { r.Options.From = r.Size(n, v); }},
        {"--to", [](auto& r, auto& n, auto& v) { r.Options.To = r.Size(n, v); }},
    };
    // A reference to the one static table, built on the first call. The parser compares find()
    // from one call with end() from another, which is valid only because both refer to the same
    // map.
    return Setters;
}

// The options without a value.
const std::map<std::string, bool TMirrorOptions::*>& FlagOptions() {
    static const std::map<std::string, bool TMirrorOptions::*> Flags = {
        {"--ignore-range", &TMirrorOptions::IgnoreRange},
        {"--no-content-length", &TMirrorOptions::NoContentLength},
        {"--no-last-modified", &TMirrorOptions::NoLastModified},
    };
    return Flags;
}

// The rules between options.
void CheckCombination(TOptionReader& r) {
    const TMirrorOptions& o = r.Options;
    // Equal sides mean a bad choice: both true when neither option is given, both false when both
    // are.
    if (o.File.empty() == !o.PackageSize.has_value()) {
        r.Fail("give exactly one of --file and --package");
    }
    if (o.Mode != TMirrorOptions::TMode::Serve && !o.PackageSize) {
        r.Fail("--write, --verify and --write-manifest need --package");
    }
    if (o.Published && o.Mode != TMirrorOptions::TMode::WriteManifest) {
        r.Fail("--published goes with --write-manifest");
    }
    // Tampering alters the text of a given manifest, so it needs one. The faults missing and html
    // are exempt because TManifestFiles::Load handles them without reading the files.
    if (o.ManifestFile.empty() &&
        (!o.SignatureFile.empty() || o.ManifestFault == TManifestFault::Tampered)) {
        r.Fail("--signature and --manifest-fault tampered need --manifest");
    }
    if (o.PackageSize) {
        // Without --to the range ends at the package's end. Checking both to <= size and From <=
        // to also bounds From; for --package 4K, --from 1K --to 2K passes as 1024 <= 2048 <= 4096,
        // and an empty range with equal ends is allowed.
        std::uint64_t to = o.To.value_or(*o.PackageSize);
        if (to > *o.PackageSize || o.From > to) {
            r.Fail("--from and --to must lie within the package");
        }
    }
}

} // namespace

TParsedOptions ParseMirrorOptions(const std::vector<std::string>& args) {
    TOptionReader r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto f = FlagOptions().find(arg); f != FlagOptions().end()) {
            r.Options.*(f->second) = true;
        } else if (auto s = ValueOptions().find(arg); s != ValueOptions().end()) {
            // Stopping here is needed because there is no next argument to hand to the setter.
            if (i + 1 >= args.size()) {
                r.Fail(arg + " needs a value");
                break;
            }
            // The increment consumes the value, so the loop does not see it as an option. It is
            // taken as it stands, even when it starts with dashes: "--log --port" logs to a file
            // named "--port".
            s->second(r, arg, args[++i]);
        } else {
            r.Fail("unknown argument: " + arg);
        }
    }
    // Runs even after a failed loop; Fail then keeps the earlier message.
    CheckCombination(r);
    if (!r.Error.empty()) {
        return {std::nullopt, r.Error};
    }
    return {r.Options, {}};
}

} // namespace mirror

} // namespace corvina
