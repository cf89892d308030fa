#pragma once

// The manifest of a package: a Metalink 4 document (RFC 5854) that describes one file by its
// name, size, the SHA-256 of the whole and of every piece of a fixed length, and the date it was
// published. The URLs it lists are kept as hints only: the hashes decide what is accepted,
// wherever the bytes come from. The document itself is trusted once its signature is (Minisign.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

inline constexpr char MetalinkNamespace[] = "urn:ietf:params:xml:ns:metalink";
// Limits of a manifest: the document, the piece length (a power of two between the two), the
// number of pieces.
inline constexpr std::size_t MaxManifestBytes = std::size_t{1} << 20;
inline constexpr std::int64_t MinPieceLength = std::int64_t{16} << 10;
inline constexpr std::int64_t MaxPieceLength = std::int64_t{64} << 20;
inline constexpr std::int64_t MaxPieces = 1000000;
// The writer's default piece length keeps a package at this many pieces or fewer (about 340 KB
// of manifest), unless that would need pieces above MaxPieceLength.
inline constexpr std::int64_t DefaultPieceCount = 4096;

struct TManifest {
    std::string FileName;                 // a plain name, no folder
    std::int64_t Size = 0;                // bytes, above 0
    std::string Sha256;                   // of the whole file, 64 hex digits (lower case as read)
    std::int64_t PieceLength = 0;         // bytes; the last piece may be shorter
    std::vector<std::string> PieceSha256; // one per piece, in order
    std::string Published;                // RFC 3339 date-time, as written
    std::int64_t PublishedUnix = 0;       // the same as seconds since 1970-01-01 UTC
    std::vector<std::string> Urls;        // where the file may be fetched; not trusted

    friend bool operator==(const TManifest&, const TManifest&) = default;
};

// Why a manifest is refused. A "...Prefix" text is followed by a detail.
inline constexpr char ManifestTooLarge[] = "manifest larger than 1 MiB";
inline constexpr char ManifestMalformedPrefix[] = "malformed XML: ";
inline constexpr char ManifestDeclaration[] =
    "document type and entity declarations are not allowed";
inline constexpr char ManifestNotMetalink[] = "not a Metalink 4 document";
inline constexpr char ManifestNoFile[] = "no file in the manifest";
inline constexpr char ManifestSeveralFiles[] = "more than one file in the manifest";
// Followed by the element: "size", "hash", "pieces", "published".
inline constexpr char ManifestMissingPrefix[] = "missing ";
inline constexpr char ManifestRepeatedPrefix[] = "repeated ";
// Followed by the element that holds another one.
inline constexpr char ManifestNestedPrefix[] = "unexpected element inside ";
inline constexpr char ManifestBadName[] = "file name missing or not a plain file name";
inline constexpr char ManifestBadSize[] = "size is not a positive number";
inline constexpr char ManifestBadPieceLength[] =
    "piece length is not a power of two from 16 KiB to 64 MiB";
inline constexpr char ManifestTooManyPieces[] = "more than 1000000 pieces";
inline constexpr char ManifestPieceCount[] = "number of piece hashes does not fit the size";
inline constexpr char ManifestBadHash[] = "SHA-256 hash is not 64 hex digits";
inline constexpr char ManifestBadPublished[] = "published is not an RFC 3339 date-time";
inline constexpr char ManifestBadUrl[] = "URL empty or with control characters";

// Reads a manifest: "" when the document is one, else why not (and `manifest` is unspecified).
// Documents above MaxManifestBytes are refused unread; DOCTYPE and entity declarations are refused
// (no DTD is read, no entity expanded, nothing external loaded). Elements of other namespaces and
// Metalink elements this reader does not use are skipped; hashes of other types are ignored, but
// the file needs one sha-256 hash and one sha-256 pieces element. Hex digits are kept in lower
// case, texts without surrounding blanks.
std::string ParseManifest(std::string_view document, TManifest& manifest);

// "" when the fields hold a manifest that the limits above allow, else why not; ParseManifest
// applies it to what it read.
std::string CheckManifest(const TManifest& manifest);

// The document of a manifest that CheckManifest accepts: UTF-8 XML that ParseManifest reads back
// to the same fields. Published is written as it stands (PublishedUnix is not read).
std::string ManifestText(const TManifest& manifest);

// The smallest power of two from MinPieceLength on that cuts `size` bytes into at most
// DefaultPieceCount pieces, and at most MaxPieceLength.
std::int64_t DefaultPieceLength(std::int64_t size);

} // namespace corvina
