#include "forms/DefaultLinesConfig.h"
#include "forms/DownloadLines.h"

namespace corvina {

TDownloadLines DefaultDownloadLines() {
    TDownloadLines lines = LinesFromSetting(CORVINA_LINES, CORVINA_PACKAGE_SHA256,
                                            CORVINA_EVERY_LINE ? luEveryLine : luFailover);
    lines.SigningKey = CORVINA_SIGNING_KEY;
    return lines;
}

} // namespace corvina
