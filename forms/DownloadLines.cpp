#include "forms/DownloadLines.h"

TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost) {
    return {"http://" + primaryHost + PackagePath, "http://" + secondaryHost + PackagePath};
}

TDownloadLines DefaultDownloadLines() {
    return MakeDownloadLines(CORVINA_PRIMARY_HOST, CORVINA_SECONDARY_HOST);
}
