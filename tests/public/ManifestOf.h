/*
 * Hashes the given bytes once whole and once per piece, so that a manifest and the data it
 * describes agree by construction. The file name and date are fixed, as they do not depend on the
 * data.
 */
#pragma once

// A package's manifest made from its bytes, for the download tests.

#include "public/trust/Manifest.h"

#include <memory>
#include <openssl/evp.h>
#include <string>
#include <string_view>

namespace corvina::testing {

inline std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        static const char* digits = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The manifest of data in pieces of pieceLength bytes.
inline std::shared_ptr<TManifest> ManifestOf(const std::string& data, std::int64_t pieceLength) {
    auto manifest = std::make_shared<TManifest>();
    manifest->FileName = "Corvina.exe";
    manifest->Size = static_cast<std::int64_t>(data.size());
    manifest->Sha256 = Sha256Hex(data);
    manifest->PieceLength = pieceLength;
    // The last piece may be short, since substr stops at the end: 40000 bytes in pieces of 16384
    // start at 0, 16384 and 32768, the last holding 7232. Empty data gives no pieces. pieceLength
    // must be positive, or the loop never advances.
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(pieceLength)) {
        manifest->PieceSha256.push_back(
            Sha256Hex(std::string_view(data).substr(at, static_cast<std::size_t>(pieceLength))));
    }
    manifest->Published = "2026-12-01T00:00:00Z";
    return manifest;
}

} // namespace corvina::testing
