#pragma once

#include "tests/support/ChildProcess.h"

#include <QDBusConnection>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace testing {

// A session bus and a system bus of the test's own (dbus-daemon), named in this process's
// environment before anything uses a bus, and python-dbusmock services on them. Everything ends
// with this object.
class TPrivateBuses {
public:
    explicit TPrivateBuses(const std::filesystem::path& logDir);
    ~TPrivateBuses();
    TPrivateBuses(const TPrivateBuses&) = delete;
    TPrivateBuses& operator=(const TPrivateBuses&) = delete;

    // A dbusmock service: a template ("logind", "networkmanager", "notification_daemon") or a bare
    // object (`name`, `path`, `interface`); waits until its name is on the bus. Its method calls
    // are logged to Log(name).
    void StartTemplate(const std::string& name, const std::string& templateName, bool system,
                       const std::string& parameters = "");
    void StartObject(const std::string& name, const std::string& path,
                     const std::string& interface);
    std::string Log(const std::string& name) const;

    // Connections of the test's own, apart from the program's.
    QDBusConnection Session() const;
    QDBusConnection System() const;

private:
    void Start(const std::string& name, const std::vector<std::string>& args, bool system);

    std::filesystem::path FLogDir;
    std::unique_ptr<TChildProcess> FSessionDaemon;
    std::unique_ptr<TChildProcess> FSystemDaemon;
    std::vector<std::unique_ptr<TChildProcess>> FServices;
};

} // namespace testing

} // namespace corvina
