#include "decoration/Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QTimer>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitFontResource() {
    Q_INIT_RESOURCE(ui_font);
}

namespace corvina {

void decoration::InstallFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QString::fromLatin1(StandInFontFamily));
    // Asking for a family fills the font database, which the first frame (pictures only) does
    // not need: the check waits until the event loop has run a little.
    if (QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(FontFallbackDelayMs, QCoreApplication::instance(),
                           [] { InstallFontFallback(); });
    }
}

bool decoration::InstallFontFallback() {
    static const bool Embedded = [] {
        if (QFontDatabase::hasFamily(QString::fromLatin1(StandInFontFamily))) {
            return false;
        }
        InitFontResource();
        return QFontDatabase::addApplicationFont(QString::fromLatin1(EmbeddedFontPath)) >= 0;
    }();
    return Embedded;
}

} // namespace corvina
