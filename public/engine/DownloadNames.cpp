#include "public/engine/DownloadNames.h"

namespace corvina {

std::string TempDownloadName(const std::string& fileName) {
    return fileName + ".tmp";
}

std::string InfoFileName(const std::string& name) {
    const std::size_t pos = name.find_last_of(".:/\\");
    if (pos != std::string::npos && name[pos] == '.') {
        return name.substr(0, pos) + ".sdc";
    }
    return name + ".sdc";
}

// Targets T, T.tmp and T.sdc share one lock: each would write, rename over or delete the
// others' files.
std::string LockFileName(const std::string& fileName) {
    std::string root = fileName;
    for (;;) {
        const std::size_t cut = root.size() - 4;
        if (root.size() > 4 &&
            (root.compare(cut, 4, ".tmp") == 0 || root.compare(cut, 4, ".sdc") == 0) &&
            root.find_last_of("/\\") != cut - 1) {
            root.resize(cut);
            continue;
        }
        return root + ".lock";
    }
}

} // namespace corvina
