#pragma once

// GetPrivateProfileString / WritePrivateProfileString: a small INI reader and writer. "[section]"
// lines and "key=value" lines; section and key names compare without regard to letter case and
// to surrounding blanks; every other line is kept as it is. Lines end with LF when written; CR LF
// is read as well.

#include <string>

namespace corvina {

namespace platform {

// The value of Key in Section (blanks around it removed, at most 255 bytes), or defaultValue when
// the file, the section or the key is missing.
std::string ReadProfileString(const std::string& fileName, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

// Sets Key in Section, adding the section and the key where missing, creating the file when it
// does not exist. The file is replaced in one step (written beside it, then renamed over it).
// False on failure, with errno telling why.
bool WriteProfileString(const std::string& fileName, const std::string& section,
                        const std::string& key, const std::string& value);

} // namespace platform

} // namespace corvina
