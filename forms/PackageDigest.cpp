/*
 * Hashes the file as a stream, so a large package is never held in memory whole.
 */
#include "forms/PackageDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace corvina {

bool FileHasSha256(const std::string& path, const std::string& sha256Hex) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return false;
    }
    // toHex gives lower-case digits, so the expected text is lowered before comparing.
    return hash.result().toHex() == QByteArray::fromStdString(sha256Hex).toLower();
}

} // namespace corvina
