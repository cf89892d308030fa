#include "decoration/artwork/Artwork.h"

#include "decoration/PngDecode.h"
#include "decoration/SharpDrawing.h"
#include "decoration/artwork/ArtworkPreload.h"

#include <QByteArray>
#include <QLocale>
#include <QResource>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <span>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() {
    Q_INIT_RESOURCE(artwork);
}

namespace corvina {

void decoration::InitArtwork() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

QImage decoration::DecodeArtwork(const QString& path) {
    // The C locale: the pictures have no variants by language, and the system locale would be
    // looked up on the first call.
    const QByteArray bytes = QResource(path, QLocale::c()).uncompressedData();
    return DecodePremultipliedPng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

QPixmap decoration::LoadArtwork(const char* path) {
    const QString file = QString::fromLatin1(path);
    const QString sharpPath = SharpDrawingPath(file);
    if (!sharpPath.isEmpty()) {
        QImage sharp = DecodeArtwork(sharpPath);
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return QPixmap::fromImage(std::move(sharp));
        }
    }
    QImage picture = TakePreloadedArtwork(file);
    if (picture.isNull()) {
        picture = DecodeArtwork(file);
    }
    return QPixmap::fromImage(std::move(picture));
}

} // namespace corvina
