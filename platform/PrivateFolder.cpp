/*
 * Opens folders that only the user can enter and picks one for runtime files. OpenRuntimeFolder
 * tries XDG_RUNTIME_DIR first and creates nothing there; only the fallback in the cache folder
 * goes through MakePrivateFolder. Both ways end in OpenPrivateFolder, which does the checking.
 */
#include "platform/PrivateFolder.h"

#include "platform/DataFolders.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvina {

namespace platform {
namespace {

// A trailing '/' would make open() follow a symbolic link despite O_NOFOLLOW.
std::string WithoutTrailingSlashes(std::string path) {
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool IsPrivate(const struct stat& info) {
    // 077 covers all bits for group and others: 0700 passes, 0750 leaves 050 and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

TUniqueFd OpenPrivateFolder(const std::string& path) {
    const std::string name = WithoutTrailingSlashes(path);
    TUniqueFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0 || !IsPrivate(info)) {
        return {};
    }
    return folder;
}

TUniqueFd MakePrivateFolder(const std::string& path) {
    // For "/a/b/c" this makes "/a", "/a/b" and then "/a/b/c"; the search starts at 1 to skip the
    // leading slash.
    const std::string name = WithoutTrailingSlashes(path);
    // Each missing folder on the way, the last one included; failures show in the open below.
    for (std::size_t slash = name.find('/', 1); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        ::mkdir(name.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(name.c_str(), 0700);
    return OpenPrivateFolder(name);
}

TRuntimeFolder OpenRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        TUniqueFd folder = OpenPrivateFolder(runtime);
        if (folder.Valid()) {
            // Exactly one slash ends the path, however many the variable had.
            return {std::move(folder), WithoutTrailingSlashes(runtime) + "/"};
        }
    }
    const std::string fallback = CacheFolder() + "corvina/";
    TUniqueFd folder = MakePrivateFolder(fallback);
    if (!folder.Valid()) {
        return {};
    }
    return {std::move(folder), fallback};
}

} // namespace platform

} // namespace corvina
