#include "decoration/artwork/Artwork.h"

#include "decoration/PngDecode.h"
#include "decoration/ReadyPixels.h"
#include "decoration/SharpDrawing.h"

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
    Q_INIT_RESOURCE(ready);
}

namespace corvina {

void decoration::InitArtwork() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

namespace {

// The C locale: the pictures have no variants by language, and the system locale would be looked
// up on the first call.
QResource ArtworkResource(const QString& path) {
    return QResource(path, QLocale::c());
}

std::span<const std::uint8_t> Bytes(const void* data, qint64 size) {
    return {static_cast<const std::uint8_t*>(data), std::size_t(size)};
}

// The ready-to-draw copy of the picture at ":/artwork/<name>.png", which the build makes as
// ":/ready/<name>.argb" for a few pictures. Null when there is none.
QImage ReadyArtwork(const QString& path) {
    const QString artworkPrefix = QStringLiteral(":/artwork/");
    const QString pngSuffix = QStringLiteral(".png");
    if (!path.startsWith(artworkPrefix) || !path.endsWith(pngSuffix)) {
        return {};
    }
    const QString readyPath = QStringLiteral(":/ready/") +
                              path.mid(artworkPrefix.size()).chopped(pngSuffix.size()) +
                              QStringLiteral(".argb");
    const QResource ready = ArtworkResource(readyPath);
    if (!ready.isValid() || ready.compressionAlgorithm() != QResource::NoCompression) {
        return {};
    }
    // Compiled-in resource data lives as long as the program.
    return decoration::ViewReadyPixels(Bytes(ready.data(), ready.size()));
}

} // namespace

QImage decoration::DecodeArtwork(const QString& path) {
    if (QImage ready = ReadyArtwork(path); !ready.isNull()) {
        return ready;
    }
    const QByteArray png = ArtworkResource(path).uncompressedData();
    return DecodePremultipliedPng(Bytes(png.constData(), png.size()));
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
    return QPixmap::fromImage(DecodeArtwork(file));
}

const QPixmap& decoration::TLazyArtwork::Get() {
    if (FPath != nullptr) {
        FPixmap = LoadArtwork(std::exchange(FPath, nullptr));
    }
    return FPixmap;
}

} // namespace corvina
