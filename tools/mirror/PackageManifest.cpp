/*
 * Builds the manifest of the generated package and writes it to a file. GeneratedManifest lays the
 * package into an in-memory file, hashes it through the descriptor, fills and checks a TManifest,
 * then renders it as text; WriteGeneratedManifest saves that text. Both return an empty string on
 * success.
 */
#include "tools/mirror/PackageManifest.h"

#include "platform/UniqueFd.h"
#include "public/request/DateTime.h"
#include "public/trust/FileDigest.h"
#include "public/trust/Manifest.h"
#include "tools/mirror/GeneratedPackage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mman.h>

namespace corvina {

namespace mirror {

std::string GeneratedManifest(std::uint64_t size, const std::string& urlPath,
                              std::int64_t published, std::string& manifest) {
    // The package is hashed as a file: one in memory, gone with its descriptor.
    const platform::TUniqueFd fd(::memfd_create("corvina-package", MFD_CLOEXEC));
    if (!fd.Valid()) {
        return std::string("cannot make the package in memory: ") + std::strerror(errno);
    }
    // WritePackage wants a path, and this one reopens the same memory file. The whole package
    // occupies memory until fd closes on return.
    if (std::string error = WritePackage("/proc/self/fd/" + std::to_string(fd.Get()), 0, size);
        !error.empty()) {
        return error;
    }
    TManifest m;
    m.PieceLength = DefaultPieceLength(static_cast<std::int64_t>(size));
    TFileDigests digests;
    if (!FdSha256Pieces(fd.Get(), m.PieceLength, digests)) {
        return "cannot hash the package";
    }
    // "/files/setup.bin" gives "setup.bin"; without a slash, npos + 1 wraps to 0 and the whole
    // text is kept.
    m.FileName = urlPath.substr(urlPath.rfind('/') + 1);
    m.Size = digests.Size;
    m.Sha256 = digests.Sha256;
    m.PieceSha256 = std::move(digests.PieceSha256);
    m.PublishedUnix = published;
    m.Published = FormatRfc3339(published);
    if (std::string why = CheckManifest(m); !why.empty()) {
        return "no manifest for this package: " + why;
    }
    manifest = ManifestText(m);
    return "";
}

std::string WriteGeneratedManifest(const std::filesystem::path& target, std::uint64_t size,
                                   const std::string& urlPath, std::int64_t published) {
    std::string manifest;
    if (std::string error = GeneratedManifest(size, urlPath, published, manifest); !error.empty()) {
        return error;
    }
    // Opened only after generation succeeded, so an earlier failure leaves an existing target
    // untouched.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << manifest;
    // Closing flushes, so a late write error still shows in the stream's state below.
    out.close();
    return out ? "" : "cannot write " + target.string();
}

} // namespace mirror

} // namespace corvina
