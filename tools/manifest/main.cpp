// corvina-manifest: writes the manifest of a package file to standard output, the document that
// a release signs (tools/sign-package.sh). Run without arguments for usage.

#include "platform/Text.h"
#include "platform/UniqueFd.h"
#include "public/request/DateTime.h"
#include "public/trust/FileDigest.h"
#include "public/trust/Manifest.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvina {

namespace manifest {

namespace {

constexpr int ExitUsage = 64;

const char* const Usage =
    "usage: corvina-manifest [--piece-length BYTES] [--published RFC3339] [--url URL]... FILE\n"
    "Writes the Metalink 4 manifest of FILE to standard output. The piece length is a power of\n"
    "two from 16384 to 67108864; by default the smallest that keeps FILE at 4096 pieces or fewer.\n"
    "--published defaults to now.\n";

struct TOptions {
    std::string File;
    std::int64_t PieceLength = 0; // 0: DefaultPieceLength
    // Empty, not 0, stands for the current time, since 0 is itself a valid Unix time.
    std::optional<std::int64_t> Published;
    std::vector<std::string> Urls;
};

// The options, or empty after telling why on standard error.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args) {
    TOptions options;
    std::string error;
    // Stops at the first error, so only the first problem is reported.
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Tested before the branches below, which read args[++i] and would otherwise run past the
        // end when a switch comes last.
        if ((arg == "--piece-length" || arg == "--published" || arg == "--url") && !hasValue) {
            error = arg + " needs a value";
        } else if (arg == "--piece-length") {
            // Text that is no number becomes -1 and fails the range test below. An explicit 0
            // fails it too, so 0 in the options can only mean that the switch was absent.
            options.PieceLength = platform::ParseDecimal<std::int64_t>(args[++i]).value_or(-1);
            // A power of two shares no bit with the number before it: 32768 & 32767 is 0 and
            // passes, while 49152 & 49151 is 32768 and is refused.
            if (options.PieceLength < MinPieceLength || options.PieceLength > MaxPieceLength ||
                (options.PieceLength & (options.PieceLength - 1)) != 0) {
                error = "bad value for --piece-length: " + args[i];
            }
        } else if (arg == "--published") {
            std::int64_t seconds = 0;
            if (!ParseRfc3339(args[++i], seconds)) {
                error = "bad value for --published: " + args[i];
            }
            options.Published = seconds;
        } else if (arg == "--url") {
            // May be repeated; the URLs keep their command-line order.
            options.Urls.push_back(args[++i]);
        } else if (arg.rfind("--", 0) == 0 || !options.File.empty()) {
            // Reached by an unknown switch or a second file name. A file whose name starts with
            // two dashes has to be given as "./--name".
            error = "unexpected argument: " + arg;
        } else {
            options.File = arg;
        }
    }
    if (error.empty() && options.File.empty()) {
        error = "no FILE given";
    }
    if (!error.empty()) {
        std::cerr << "corvina-manifest: " << error << "\n" << Usage;
        return std::nullopt;
    }
    return options;
}

// The file opened for reading with its size, or an invalid descriptor after telling why on
// standard error.
platform::TUniqueFd OpenPackage(const std::string& file, std::int64_t& size) {
    platform::TUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    const char* why = nullptr;
    // fstat runs only after a successful open, so errno belongs to whichever call failed.
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        // A directory can be opened read-only without an error, so the type needs its own test and
        // a text that does not come from errno.
        why = "not a regular file";
    }
    if (why != nullptr) {
        std::cerr << "corvina-manifest: cannot read " << file << ": " << why << "\n";
        return {};
    }
    size = info.st_size;
    return fd;
}

// The manifest of the file, or "" after telling why on standard error.
std::string ManifestOf(const TOptions& options) {
    std::int64_t size = 0;
    const platform::TUniqueFd fd = OpenPackage(options.File, size);
    if (!fd.Valid()) {
        return "";
    }
    TManifest m;
    // By the rule in the usage text, a 100 MiB file gets 32768: pieces of 16384 would number 6400,
    // above 4096, and pieces of 32768 number 3200.
    m.PieceLength = options.PieceLength > 0 ? options.PieceLength : DefaultPieceLength(size);
    TFileDigests digests;
    if (!FdSha256Pieces(fd.Get(), m.PieceLength, digests)) {
        std::cerr << "corvina-manifest: cannot read " << options.File << "\n";
        return "";
    }
    m.FileName = std::filesystem::path(options.File).filename().string();
    // Size comes from the digest result, as the hashes do; the size from fstat only picks the
    // piece length.
    m.Size = digests.Size;
    m.Sha256 = digests.Sha256;
    m.PieceSha256 = std::move(digests.PieceSha256);
    // Both published fields derive from this one value, so they name the same moment.
    m.PublishedUnix = options.Published.value_or(static_cast<std::int64_t>(std::time(nullptr)));
    m.Published = FormatRfc3339(m.PublishedUnix);
    m.Urls = options.Urls;
    // What is written must read back: the same check as a reader's, the size limit included.
    std::string text = ManifestText(m);
    TManifest readBack;
    // The text is parsed only when the fields pass, and the parsed copy is dropped: just the
    // reason counts, empty meaning success.
    std::string reason = CheckManifest(m);
    if (reason.empty()) {
        reason = ParseManifest(text, readBack);
    }
    if (!reason.empty()) {
        std::cerr << "corvina-manifest: " << options.File << ": " << reason << "\n";
        return "";
    }
    return text;
}

} // namespace

} // namespace manifest

int RunMain(int argc, char** argv) {
    const auto options = manifest::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        return manifest::ExitUsage;
    }
    // The whole text is built before anything is printed, so a failed run leaves standard output
    // empty.
    const std::string text = manifest::ManifestOf(*options);
    if (text.empty()) {
        return 1;
    }
    std::cout << text << std::flush;
    // The flush above brings out write errors, such as a full disk, in time to affect the exit
    // status.
    return std::cout ? 0 : 1;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
