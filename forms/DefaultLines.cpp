/*
 * Builds the default download lines from configuration macros, CORVINA_EVERY_LINE choosing between
 * luEveryLine and luFailover.
 */
#include "forms/DefaultLinesConfig.h"
#include "forms/DownloadLines.h"

namespace corvina {

TDownloadLines DefaultDownloadLines() {
    return LinesFromSetting(CORVINA_LINES, CORVINA_PACKAGE_SHA256,
                            CORVINA_EVERY_LINE ? luEveryLine : luFailover);
}

} // namespace corvina
