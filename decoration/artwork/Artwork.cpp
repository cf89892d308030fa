#include "decoration/artwork/Artwork.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() {
    Q_INIT_RESOURCE(artwork);
}

namespace corvina {

void artwork::InitResources() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

QPixmap artwork::Load(const char* path) {
    QString file = QString::fromLatin1(path);
    if (qGuiApp != nullptr && qGuiApp->devicePixelRatio() >= 2) {
        QPixmap sharp(file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x")),
                      "PNG");
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    return QPixmap(QString::fromLatin1(path), "PNG");
}

} // namespace corvina
