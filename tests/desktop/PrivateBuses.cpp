#include "tests/desktop/PrivateBuses.h"

#include "tests/support/Files.h"

#include <QDBusConnectionInterface>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace corvina {

namespace testing {

namespace {

using namespace std::chrono_literals;

const QString SessionName = QStringLiteral("test-session");
const QString SystemName = QStringLiteral("test-system");
// The distribution's interpreter, which has python3-dbusmock.
const std::string Python = "/usr/bin/python3";

std::unique_ptr<TChildProcess> StartDaemon(const char* variable, const QString& connection) {
    TSpawnOptions options;
    options.PipeStdout = true;
    auto daemon = std::make_unique<TChildProcess>(std::vector<std::string>{"/usr/bin/dbus-daemon",
                                                                           "--session", "--nofork",
                                                                           "--print-address=1"},
                                                  options);
    const std::optional<std::string> address = daemon->ReadLine(10s);
    if (!address || address->empty()) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
    ::setenv(variable, address->c_str(), 1);
    QDBusConnection::connectToBus(QString::fromStdString(*address), connection);
    return daemon;
}

} // namespace

TPrivateBuses::TPrivateBuses(const std::filesystem::path& logDir) : FLogDir(logDir) {
    FSessionDaemon = StartDaemon("DBUS_SESSION_BUS_ADDRESS", SessionName);
    FSystemDaemon = StartDaemon("DBUS_SYSTEM_BUS_ADDRESS", SystemName);
}

TPrivateBuses::~TPrivateBuses() {
    FServices.clear();
    QDBusConnection::disconnectFromBus(SessionName);
    QDBusConnection::disconnectFromBus(SystemName);
}

void TPrivateBuses::StartTemplate(const std::string& name, const std::string& templateName,
                                  bool system, const std::string& parameters) {
    std::vector<std::string> args{"--template", templateName};
    if (!parameters.empty()) {
        args.insert(args.end(), {"--parameters", parameters});
    }
    Start(name, args, system);
}

void TPrivateBuses::StartObject(const std::string& name, const std::string& path,
                                const std::string& interface) {
    Start(name, {name, path, interface}, false);
}

void TPrivateBuses::Start(const std::string& name, const std::vector<std::string>& args,
                          bool system) {
    std::vector<std::string> argv{Python, "-m", "dbusmock", "-l", (FLogDir / name).string()};
    if (system) {
        argv.emplace_back("--system");
    }
    argv.insert(argv.end(), args.begin(), args.end());
    FServices.push_back(std::make_unique<TChildProcess>(argv));
    QDBusConnection bus = system ? System() : Session();
    for (int i = 0; i < 200; ++i) {
        if (bus.interface()->isServiceRegistered(QString::fromStdString(name))) {
            return;
        }
        QThread::msleep(25);
    }
    throw std::runtime_error("dbusmock did not come up: " + name);
}

std::string TPrivateBuses::Log(const std::string& name) const {
    return ReadFile(FLogDir / name);
}

QDBusConnection TPrivateBuses::Session() const {
    return QDBusConnection(SessionName);
}

QDBusConnection TPrivateBuses::System() const {
    return QDBusConnection(SystemName);
}

} // namespace testing

} // namespace corvina
