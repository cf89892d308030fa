/*
 * Checks a downloaded package on disk, once against whole-file digests and once against a
 * manifest's pieces. Either check passes when the caller has nothing to compare with, so a pass
 * alone does not prove that anything was hashed.
 */
#include "forms/PackageDigest.h"

#include "public/trust/PieceRecheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <thread>

namespace corvina {

bool FileHasSha256(const std::string& path, const std::vector<std::string>& sha256Hexes) {
    if (sha256Hexes.empty()) {
        return true;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file in blocks to its end, so the package is not held in memory whole; false means
    // reading failed.
    if (!hash.addData(&file)) {
        return false;
    }
    const QByteArray digest = hash.result().toHex();
    // Every digest must match, so two different ones in the list can never pass. toHex gives lower
    // case, so only the expected side is lowered.
    return std::all_of(sha256Hexes.begin(), sha256Hexes.end(), [&digest](const std::string& hex) {
        return digest == QByteArray::fromStdString(hex).toLower();
    });
}

bool FileHasManifestPieces(const std::string& path, const TManifest* manifest) {
    if (manifest == nullptr) {
        return true;
    }
    // hardware_concurrency may return 0 when the count is unknown; that becomes one thread.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return FileHasPieces(path, *manifest, std::min(cores, MaxRecheckThreads));
}

} // namespace corvina
