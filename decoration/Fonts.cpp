#include "decoration/Fonts.h"

#include <QFont>
#include <QString>

namespace corvina {

void decoration::InstallFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QString::fromLatin1(StandInFontFamily));
}

} // namespace corvina
