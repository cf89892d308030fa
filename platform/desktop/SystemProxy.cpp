#include "platform/desktop/SystemProxy.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvina {

namespace platform {

namespace desktop {

namespace {

// The longest wait for a proxy to accept a connection, before the next one named is tried.
constexpr int ReachBoundMs = 1500;

std::atomic<int> GOutstanding{0};

// One question to Qt, shared with the thread that asks it: that thread may outlive the asker.
struct TQuestion {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Answered = false;
    QList<QNetworkProxy> Answer;
};

// A proxy as libcurl takes it; empty for none (direct, or a kind libcurl is not given).
std::string ProxyUrl(const QNetworkProxy& proxy, bool withCredentials) {
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5h")); // host names resolved by the proxy
        break;
    default:
        return {};
    }
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    if (withCredentials) {
        url.setUserName(proxy.user());
        url.setPassword(proxy.password());
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

bool Accepts(const QNetworkProxy& proxy) {
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(proxy.hostName(), proxy.port());
    return socket.waitForConnected(ReachBoundMs);
}

// The first choice that can be used: a direct one; a proxy that accepts a connection, or the last
// one named. None of them: direct.
QNetworkProxy FirstReachable(const QList<QNetworkProxy>& choices) {
    QList<QNetworkProxy> usable;
    for (const QNetworkProxy& choice : choices) {
        if (choice.type() == QNetworkProxy::NoProxy || !ProxyUrl(choice, false).empty()) {
            usable.append(choice);
        }
    }
    for (qsizetype i = 0; i < usable.size(); ++i) {
        const QNetworkProxy& choice = usable[i];
        if (choice.type() == QNetworkProxy::NoProxy || i + 1 == usable.size() || Accepts(choice)) {
            return choice;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// libproxy 0.4 unloads its modules when Qt's proxy thread ends, at the process's exit; the proxy
// script runner's JavaScript engine leaves thread data behind whose destructors are then gone, and
// the exit crashes. So its modules, once loaded, stay for the life of the process.
void KeepProxyModulesLoaded() {
    std::vector<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view path(info->dlpi_name != nullptr ? info->dlpi_name : "");
            if (path.find("/libproxy/") != std::string_view::npos &&
                path.find("/modules/") != std::string_view::npos) {
                static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            }
            return 0;
        },
        &modules);
    for (const std::string& module : modules) {
        // The handle stays open on purpose: that is what keeps the module.
        ::dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// libproxy 0.4 reads GNOME's settings only where GNOME_DESKTOP_SESSION_ID or DESKTOP_SESSION says
// the session is GNOME's; a session that says so in XDG_CURRENT_DESKTOP alone ("ubuntu:GNOME")
// would get the environment's proxy only. Set before the first question, while Qt reads nothing.
void NameGnomeSession() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr || std::getenv("GNOME_DESKTOP_SESSION_ID") != nullptr) {
        return;
    }
    std::string_view rest(desktops);
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        if (rest.substr(0, end) == "GNOME") {
            ::setenv("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated", 0);
            return;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
}

class TSystemProxyLookup final : public IProxyLookup {
public:
    explicit TSystemProxyLookup(int boundMs) : FBoundMs(boundMs) {}

    std::string ProxyFor(const std::string& url) override;
    void Forget() override {
        std::lock_guard lock(FMutex);
        FAnswers.clear();
    }
    std::optional<std::string> Told(const std::string& url) const override {
        std::lock_guard lock(FMutex);
        const auto found = FAnswers.find(HostOf(url));
        if (found == FAnswers.end()) {
            return std::nullopt;
        }
        return found->second.Shown;
    }

private:
    struct TAnswer {
        std::string Proxy; // with its credentials
        std::string Shown; // without
    };
    // Scheme, host and port: what a download's lines share.
    static std::string HostOf(const std::string& url) {
        const QUrl parsed(QString::fromStdString(url));
        return parsed
            .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                      QUrl::RemoveFragment)
            .toString()
            .toLower()
            .toStdString();
    }
    std::optional<QList<QNetworkProxy>> Ask(const QUrl& url);

    const int FBoundMs;
    mutable std::mutex FMutex;
    std::map<std::string, TAnswer> FAnswers; // guarded by FMutex
    std::shared_ptr<TQuestion> FUnanswered;  // guarded by FMutex
    std::mutex FAsking;                      // one question at a time, as Qt asks them
};

// Qt's answer, or nothing where it took longer than the bound; that question stays out, and is
// remembered so that no other waits behind it.
std::optional<QList<QNetworkProxy>> TSystemProxyLookup::Ask(const QUrl& url) {
    auto question = std::make_shared<TQuestion>();
    ++GOutstanding;
    std::thread([question, url] {
        const QList<QNetworkProxy> answer =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        KeepProxyModulesLoaded();
        {
            std::lock_guard lock(question->Mutex);
            question->Answer = answer;
            question->Answered = true;
        }
        question->Done.notify_all();
        --GOutstanding;
    }).detach();
    {
        std::unique_lock lock(question->Mutex);
        if (question->Done.wait_for(lock, std::chrono::milliseconds(FBoundMs),
                                    [&question] { return question->Answered; })) {
            return question->Answer;
        }
    }
    std::lock_guard lock(FMutex);
    FUnanswered = question;
    return std::nullopt;
}

std::string TSystemProxyLookup::ProxyFor(const std::string& url) {
    const std::string host = HostOf(url);
    std::lock_guard asking(FAsking);
    {
        std::lock_guard lock(FMutex);
        if (const auto found = FAnswers.find(host); found != FAnswers.end()) {
            return found->second.Proxy;
        }
        if (FUnanswered) {
            std::lock_guard question(FUnanswered->Mutex);
            if (!FUnanswered->Answered) {
                FAnswers[host] = {};
                return {};
            }
        }
        FUnanswered.reset();
    }
    const std::optional<QList<QNetworkProxy>> choices = Ask(QUrl(QString::fromStdString(url)));
    TAnswer answer;
    if (choices) {
        const QNetworkProxy chosen = FirstReachable(*choices);
        answer = {ProxyUrl(chosen, true), ProxyUrl(chosen, false)};
    }
    std::lock_guard lock(FMutex);
    FAnswers[host] = answer;
    return answer.Proxy;
}

} // namespace

std::shared_ptr<IProxyLookup> CreateSystemProxyLookup(int boundMs) {
    NameGnomeSession();
    return std::make_shared<TSystemProxyLookup>(boundMs);
}

bool ProxyQuestionsOutstanding() {
    return GOutstanding.load() > 0;
}

} // namespace desktop

} // namespace platform

} // namespace corvina
