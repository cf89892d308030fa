#pragma once

// The files beside a download's target T: T.tmp (the body as it arrives), its side file
// (T.sdc) and T.lock (the lock of the one call that downloads T).

#include <string>

namespace corvina {

std::string TempDownloadName(const std::string& fileName);
// The extension after the last full stop (not past a path separator or drive colon) replaced
// by ".sdc"; without one, ".sdc" appended: T.tmp gives T.sdc.
std::string InfoFileName(const std::string& name);
// T.lock, where T is the name without its trailing ".tmp" and ".sdc": downloads whose files
// would meet take the same lock.
std::string LockFileName(const std::string& fileName);

} // namespace corvina
