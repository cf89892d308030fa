#pragma once

#include <string>

namespace corvina {

namespace testing {

// A private GNOME session's proxy settings, as a user sets them: HOME and XDG_CONFIG_HOME in a
// folder of the test's, GSettings' keyfile backend there, XDG_CURRENT_DESKTOP=GNOME and no other
// sign of the session, no proxy variable. The process keeps that environment: make one before it
// asks Qt for a proxy the first time.
class TGnomeProxySettings {
public:
    explicit TGnomeProxySettings(const std::string& folder);
    // `gsettings set org.gnome.system.proxy[.SUB] KEY VALUE` (VALUE in GVariant text, schema
    // "" for the main one); false where gsettings refuses.
    bool Set(const std::string& sub, const std::string& key, const std::string& value) const;
    // Mode manual with the HTTP proxy host:port and nothing ignored (GNOME's default ignores
    // localhost and 127.0.0.0/8, where the tests' servers are).
    bool ManualHttp(const std::string& host, int port) const;
    // Mode auto with the proxy script at Url, nothing ignored.
    bool Script(const std::string& url) const;
};

} // namespace testing

} // namespace corvina
