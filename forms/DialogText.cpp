/*
 * Replaces CR LF pairs before lone CRs, since the reverse order would turn one line end into two.
 */
#include "forms/DialogText.h"

namespace corvina {

QString WithUnixLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace corvina
