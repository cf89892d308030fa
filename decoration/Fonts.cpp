#include "decoration/Fonts.h"

#include <QFont>
#include <QString>
#include <fontconfig/fontconfig.h>

namespace corvina {

void decoration::InstallFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QString::fromLatin1(StandInFontFamily));
}

void decoration::LoadFontConfiguration() {
    FcInit(); // where this fails, Qt loads it again itself and meets the failure there
}

} // namespace corvina
