#include "decoration/artwork/Artwork.h"

#include "decoration/SharpDrawing.h"

#include <QString>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() {
    Q_INIT_RESOURCE(artwork);
}

namespace corvina {

void decoration::InitArtwork() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

QPixmap decoration::LoadArtwork(const char* path) {
    const QString sharpPath = SharpDrawingPath(QString::fromLatin1(path));
    if (!sharpPath.isEmpty()) {
        QPixmap sharp(sharpPath, "PNG");
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    return QPixmap(QString::fromLatin1(path), "PNG");
}

} // namespace corvina
