/*
 * Points the whole process at a private GNOME configuration and changes proxy settings there by
 * running gsettings. The constructor must come first: RunProgram hands the current environment to
 * each gsettings child, which is how Set reaches the keyfile in the given folder.
 */
#include "tests/support/GnomeProxySettings.h"

#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace corvina {

namespace testing {

TGnomeProxySettings::TGnomeProxySettings(const std::string& folder) {
    const std::string config = folder + "/.config";
    std::filesystem::create_directories(config);
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // Variables left over from the real session could otherwise name another desktop or proxy.
    for (const char* name : {"DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                             "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
}

bool TGnomeProxySettings::Set(const std::string& sub, const std::string& key,
                              const std::string& value) const {
    // An empty sub gives "org.gnome.system.proxy", and "http" gives "org.gnome.system.proxy.http".
    const std::string schema = "org.gnome.system.proxy" + (sub.empty() ? "" : "." + sub);
    const TExit exit = RunProgram({FindProgram("gsettings").string(), "set", schema, key, value});
    return exit.Exited && exit.Code == 0;
}

// The chain stops at the first refused setting, leaving earlier ones in place. "@as []" spells out
// the type, which an empty array cannot show by itself.
bool TGnomeProxySettings::ManualHttp(const std::string& host, int port) const {
    return Set("", "mode", "'manual'") && Set("http", "host", "'" + host + "'") &&
           Set("http", "port", std::to_string(port)) && Set("", "ignore-hosts", "@as []");
}

bool TGnomeProxySettings::Script(const std::string& url) const {
    return Set("", "mode", "'auto'") && Set("", "autoconfig-url", "'" + url + "'") &&
           Set("", "ignore-hosts", "@as []");
}

} // namespace testing

} // namespace corvina
