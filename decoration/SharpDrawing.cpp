/*
 * Builds the double-resolution name from text alone, without checking that such a picture exists.
 */
#include "decoration/SharpDrawing.h"

#include <QGuiApplication>

namespace corvina {

namespace decoration {

QString SharpDrawingPath(const QString& path) {
    if (qGuiApp == nullptr || qGuiApp->devicePixelRatio() < 2) {
        return {};
    }
    QString sharp = path;
    return sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

} // namespace decoration

} // namespace corvina
