#include "cli/FetchTarget.h"

#include <filesystem>
#include <system_error>

namespace corvina {

namespace fetch {

TFetchTarget ResolveTarget(const std::string& file) {
    namespace fs = std::filesystem;
    const fs::path path(file);
    const fs::path name = path.filename();
    std::error_code ec;
    if (name.empty() || name == "." || name == ".." || fs::is_directory(path, ec)) {
        return {"", "'" + file + "' is a folder; FILE names the file to write, such as " +
                        (path / "NAME").string()};
    }
    // The client wants a folder in the target name.
    fs::path absolute = fs::absolute(path, ec);
    return {ec ? file : absolute.string(), ""};
}

} // namespace fetch

} // namespace corvina
