// The main window's downloads under the desktop's proxy settings: a private GNOME session
// (GSettings' keyfile backend) read by the real libproxy through Qt, tinyproxy as the proxy, the
// package on loopback servers.
#include "forms/f_Main.h"
#include "platform/desktop/SystemProxy.h"
#include "public/face/HttpClientIntf.h"
#include "shell/f_Logger.h"
#include "tests/support/Files.h"
#include "tests/support/GnomeProxySettings.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TinyProxy.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvina {

namespace {

namespace fs = std::filesystem;
using testing::TLoopbackServer;

const std::string PackagePattern = "/uploads/.*\\.exe";
constexpr int BoundMs = 2000;

// No questions asked: every dialog is answered with its default; the proxy lookup is the
// desktop's.
class ProxyServices : public TMainServices {
public:
    ProxyServices(TLogger& logger, IHttpClientPtr client)
        : FLogger(logger), FClient(std::move(client)) {}
    void WriteLog(const std::string& text, int level) override { FLogger.WriteLog(text, level); }
    IHttpClientPtr HttpClient() override { return FClient; }
    TMsgAnswer ShowMsgDlg(TMsgKind, const std::string&) override { return maOk; }
    TInfoChoice ShowInfoDlg(const char*) override { return icBack; }
    bool IsNetworkConnected() override { return true; }
    bool ShellOpen(const std::string&) override { return true; }
    void TerminateSelf() override {}
    std::string BrowseForFolder(QWidget*, const std::string&) override { return {}; }
    std::shared_ptr<platform::IProxyLookup> ProxyLookup() override {
        return platform::desktop::CreateSystemProxyLookup(BoundMs);
    }

private:
    TLogger& FLogger;
    IHttpClientPtr FClient;
};

std::string Payload() {
    return testing::MakeContent(std::size_t{300} * 1024);
}

class ProxyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Dir / "save");
        fs::create_directories(Dir / "log");
        fs::create_directories(Dir / "proxy");
        Logger = std::make_unique<TLogger>(nullptr, (Dir / "log").string() + "/");
        ASSERT_TRUE(Tiny.Start((Dir / "proxy").string(), "alice", "s3cret"));
    }
    void TearDown() override {
        Window.reset();
        Logger.reset();
    }

    // The window downloads from the lines, its save folder the test's; true where it finished.
    bool Download(const std::string& primary, const std::string& secondary) {
        Window = std::make_unique<Tfrm_Main>(std::make_unique<ProxyServices>(*Logger, Client),
                                             MakeDownloadLines(primary, secondary));
        Window->show();
        Window->labCustomClick();
        Window->edtDir->setText(QString::fromStdString((Dir / "save").string() + "/"));
        Window->edtDirExit();
        Window->labBackClick();
        Window->btnDownloadNowClick();
        return Window->Finished();
    }
    // The proxy's credentials are the session's, as a user enters them.
    void ManualProxy() {
        ASSERT_TRUE(Settings.ManualHttp("127.0.0.1", Tiny.Port));
        ASSERT_TRUE(Settings.Set("http", "use-authentication", "true"));
        ASSERT_TRUE(Settings.Set("http", "authentication-user", "'alice'"));
        ASSERT_TRUE(Settings.Set("http", "authentication-password", "'s3cret'"));
    }
    std::string Package() const {
        return testing::ReadFile(Dir / "save" / fs::path(PackagePath).filename());
    }
    std::string Log() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(Dir / "log")) {
            all += testing::ReadFile(entry.path());
        }
        return all;
    }
    // Whether every request the proxy forwarded went to Host, and how many there were.
    std::size_t ProxiedTo(const std::string& host) const {
        const std::vector<std::string> requests = Tiny.Requests();
        for (const std::string& request : requests) {
            EXPECT_NE(request.find(" http://" + host + "/"), std::string::npos) << request;
        }
        return requests.size();
    }

    testing::TTempDir Scratch;
    fs::path Dir = Scratch.Path();
    testing::TGnomeProxySettings Settings{(Dir / "home").string()};
    testing::TTinyProxy Tiny;
    std::unique_ptr<TLogger> Logger;
    IHttpClientPtr Client = GetHttpClient()->Clone();
    std::unique_ptr<Tfrm_Main> Window;
};

// A manual proxy with an ignore list: the chosen line's manifest, signature, probes and pieces
// all go through the proxy, the ignored line's go direct, and the package completes.
TEST_F(ProxyWindowTest, ManualProxyCarriesTheLineAndTheIgnoredLineGoesDirect) {
    TLoopbackServer chosen(Payload(), PackagePattern);
    TLoopbackServer ignored(Payload(), PackagePattern);
    ManualProxy();
    ASSERT_TRUE(Settings.Set("", "ignore-hosts", "['localhost']"));
    const std::string ignoredHost = "localhost:" + std::to_string(ignored.Port());
    ASSERT_TRUE(Download(chosen.Host(), ignoredHost));
    EXPECT_EQ(Package(), Payload());
    EXPECT_GT(ProxiedTo(chosen.Host()), 2u);
    // The package's requests at its server are the proxy's: none went direct.
    int manifests = 0;
    for (const std::string& request : Tiny.Requests()) {
        manifests += request.find(".meta4 HTTP/") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(manifests, 1);
    EXPECT_EQ(chosen.Requests() + manifests, static_cast<int>(Tiny.Requests().size()))
        << ::testing::PrintToString(Tiny.Requests());
    EXPECT_GT(ignored.Requests(), 0);
}

// A proxy script sends the package's host through the proxy and everything else direct.
TEST_F(ProxyWindowTest, ScriptSendsThePackageHostThroughTheProxyAndOthersDirect) {
    TLoopbackServer viaProxy(Payload(), PackagePattern);
    TLoopbackServer direct(Payload(), PackagePattern);
    // A script's proxy has no credentials of the session's; this tinyproxy wants none.
    Tiny = {};
    ASSERT_TRUE(Tiny.Start((Dir / "proxy").string()));
    TLoopbackServer pac;
    const std::string script = "function FindProxyForURL(url, host) {\n"
                               "  if (host == \"localhost\") return \"PROXY 127.0.0.1:" +
                               std::to_string(Tiny.Port) + "\";\n  return \"DIRECT\";\n}\n";
    pac.Routes().Get("/proxy.pac", [script](const httplib::Request&, httplib::Response& res) {
        res.set_content(script, "application/x-ns-proxy-autoconfig");
    });
    pac.Start();
    ASSERT_TRUE(Settings.Script(pac.Url("/proxy.pac")));
    const std::string proxied = "localhost:" + std::to_string(viaProxy.Port());
    ASSERT_TRUE(Download(proxied, direct.Host()));
    EXPECT_EQ(Package(), Payload());
    EXPECT_GT(ProxiedTo(proxied), 2u);
    EXPECT_GT(direct.Requests(), 0);
}

// Settings cleared: the download goes direct.
TEST_F(ProxyWindowTest, ClearedSettingsGoDirect) {
    TLoopbackServer server(Payload(), PackagePattern);
    ManualProxy();
    ASSERT_TRUE(Settings.Set("", "mode", "'none'"));
    ASSERT_TRUE(Download(server.Host(), "127.0.0.1:1"));
    EXPECT_EQ(Package(), Payload());
    EXPECT_EQ(ProxiedTo(server.Host()), 0u);
}

// A proxy script that never comes: the window's loop keeps running and the download goes direct
// after the lookup's bound.
TEST_F(ProxyWindowTest, HangingScriptHoldsNeitherTheWindowNorTheDownload) {
    TLoopbackServer server(Payload(), PackagePattern);
    testing::TRawHttpServer silent(
        [](testing::TRawHttpServer::TConnection& connection,
           const testing::TRawHttpServer::TRequest&) { connection.Sleep(60000); });
    ASSERT_TRUE(Settings.Script(silent.Url("/proxy.pac")));
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    ticker.start(10);
    ASSERT_TRUE(Download(server.Host(), "127.0.0.1:1"));
    ticker.stop();
    EXPECT_EQ(Package(), Payload());
    EXPECT_EQ(ProxiedTo(server.Host()), 0u);
    // A held loop would show the whole bound; the lookup runs on the download's thread.
    EXPECT_LT(longestGapMs, BoundMs / 2);
    silent.Stop();
    for (int i = 0; i < 250 && platform::desktop::ProxyQuestionsOutstanding(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The failure log names the proxy the failed line went through, never its password.
TEST_F(ProxyWindowTest, FailureLogNamesTheProxyWithoutItsPassword) {
    TLoopbackServer server(Payload(), PackagePattern);
    server.Options()->FailStatus = 500;
    ManualProxy();
    EXPECT_FALSE(Download(server.Host(), "127.0.0.1:1"));
    EXPECT_FALSE(Tiny.Requests().empty());
    const std::string log = Log();
    EXPECT_NE(log.find(" 代理=http://127.0.0.1:" + std::to_string(Tiny.Port) + " 已下载="),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

} // namespace

} // namespace corvina
