#include "forms/DownloadLines.h"

namespace corvina {

TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost,
                                 const std::string& packageSha256) {
    return {"http://" + primaryHost + PackagePath, "http://" + secondaryHost + PackagePath,
            packageSha256};
}

TDownloadLines DefaultDownloadLines() {
    return MakeDownloadLines(CORVINA_PRIMARY_HOST, CORVINA_SECONDARY_HOST, CORVINA_PACKAGE_SHA256);
}

} // namespace corvina
