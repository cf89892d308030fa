/*
 * Derives a download's helper file names from text alone, without touching the disk.
 */
#include "public/DownloadNames.h"

namespace corvina {

std::string TempDownloadName(const std::string& fileName) {
    return fileName + ".tmp";
}

std::string InfoFileName(const std::string& name) {
    // Searching separators too keeps a folder's dot from counting: "a.b/c" gives "a.b/c.sdc".
    const std::size_t pos = name.find_last_of(".:/\\");
    if (pos != std::string::npos && name[pos] == '.') {
        return name.substr(0, pos) + ".sdc";
    }
    return name + ".sdc";
}

std::string LockFileName(const std::string& fileName) {
    return fileName + ".lock";
}

} // namespace corvina
