#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace corvina {

namespace platform {

// A folder that only its user may enter: owned by the calling user, a folder and not a symbolic
// link to one, with no permission bits for group or others. Nobody else can create, open or lock
// a file inside it. The checks are made on the opened folder itself, so a name swapped after the
// check cannot slip another folder in.

// The folder at `path`, opened for use with openat; invalid when it is missing or not private.
TUniqueFd OpenPrivateFolder(const std::string& path);

// The same, after creating the folder and its missing parents with mode 0700. An existing folder
// is left as it is: when it is not private, the result is invalid.
TUniqueFd MakePrivateFolder(const std::string& path);

// The user's folder for files that live as long as a process, such as locks.
struct TRuntimeFolder {
    TUniqueFd Fd;     // invalid when no private folder could be had
    std::string Path; // ends in '/'; empty with an invalid Fd
};

// $XDG_RUNTIME_DIR when it is an absolute path to a private folder; else "corvina/" in the user's
// cache folder ($XDG_CACHE_HOME, by default ~/.cache), made private when missing.
TRuntimeFolder OpenRuntimeFolder();

} // namespace platform

} // namespace corvina
