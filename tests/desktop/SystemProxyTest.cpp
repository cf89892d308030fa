// The desktop's proxy settings through the real libproxy under Qt: a private GNOME session with
// GSettings' keyfile backend, proxy scripts served on loopback, tinyproxy as the proxy.
#include "platform/desktop/SystemProxy.h"

#include "tests/support/GnomeProxySettings.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TinyProxy.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace corvina {

namespace {

using platform::desktop::CreateSystemProxyLookup;
using Clock = std::chrono::steady_clock;

constexpr int BoundMs = 2000;

class SystemProxyTest : public ::testing::Test {
protected:
    // A proxy script at Script(): FindProxyForURL's body is the test's.
    void ServeScript(const std::string& body) {
        const std::string script = "function FindProxyForURL(url, host) {\n" + body + "\n}\n";
        Pac.Routes().Get("/proxy.pac", [script](const httplib::Request&, httplib::Response& res) {
            res.set_content(script, "application/x-ns-proxy-autoconfig");
        });
        Pac.Start();
    }
    std::string Script() const { return Pac.Url("/proxy.pac"); }
    std::string Proxy() const { return "http://127.0.0.1:" + std::to_string(Tiny.Port); }

    void SetUp() override {
        ASSERT_TRUE(Tiny.Start(Dir.Path().string())) << "tinyproxy did not start";
    }

    testing::TTempDir Dir;
    testing::TGnomeProxySettings Settings{Dir.Path().string()};
    testing::TTinyProxy Tiny;
    testing::TLoopbackServer Pac;
    std::shared_ptr<platform::IProxyLookup> Lookup = CreateSystemProxyLookup(BoundMs);
};

// A manual HTTP proxy serves the http URLs outside the ignore list; the https ones have a setting
// of their own (unset here: direct). What the log is told never has the credentials.
TEST_F(SystemProxyTest, ManualProxyWithIgnoreListAndCredentials) {
    ASSERT_TRUE(Settings.ManualHttp("127.0.0.1", Tiny.Port));
    ASSERT_TRUE(Settings.Set("", "ignore-hosts", "['skip.test', '10.0.0.0/8']"));
    ASSERT_TRUE(Settings.Set("http", "use-authentication", "true"));
    ASSERT_TRUE(Settings.Set("http", "authentication-user", "'alice'"));
    ASSERT_TRUE(Settings.Set("http", "authentication-password", "'s3cret'"));
    EXPECT_EQ(Lookup->Told("http://pkg.test/a"), std::nullopt);
    EXPECT_EQ(Lookup->ProxyFor("http://pkg.test/a"),
              "http://alice:s3cret@127.0.0.1:" + std::to_string(Tiny.Port));
    EXPECT_EQ(Lookup->Told("http://pkg.test/other/path"), Proxy());
    EXPECT_EQ(Lookup->ProxyFor("http://skip.test/a"), "");
    EXPECT_EQ(Lookup->ProxyFor("http://10.1.2.3/a"), "");
    EXPECT_EQ(Lookup->ProxyFor("https://pkg.test/a"), "");
    EXPECT_EQ(Lookup->Told("http://skip.test/"), "");
    Lookup->Forget();
    EXPECT_EQ(Lookup->Told("http://pkg.test/a"), std::nullopt);
}

TEST_F(SystemProxyTest, SocksProxyResolvesNamesAtTheProxy) {
    ASSERT_TRUE(Settings.Set("", "mode", "'manual'"));
    ASSERT_TRUE(Settings.Set("socks", "host", "'127.0.0.1'"));
    ASSERT_TRUE(Settings.Set("socks", "port", std::to_string(Tiny.Port)));
    ASSERT_TRUE(Settings.Set("", "ignore-hosts", "@as []"));
    EXPECT_EQ(Lookup->ProxyFor("https://pkg.test/a"),
              "socks5h://127.0.0.1:" + std::to_string(Tiny.Port));
}

// The script's choice for each host; of several proxies the first that can be reached.
TEST_F(SystemProxyTest, ScriptChoosesPerHostAndTheFirstReachableProxy) {
    const int dead = testing::FreeLoopbackPort();
    ServeScript("if (host == \"pkg.test\") return \"PROXY 127.0.0.1:" + std::to_string(Tiny.Port) +
                "\";\nif (host == \"far.test\") return \"PROXY 127.0.0.1:" + std::to_string(dead) +
                "; PROXY 127.0.0.1:" + std::to_string(Tiny.Port) +
                "; DIRECT\";\nreturn \"DIRECT\";");
    ASSERT_TRUE(Settings.Script(Script()));
    EXPECT_EQ(Lookup->ProxyFor("http://pkg.test/a"), Proxy());
    EXPECT_EQ(Lookup->ProxyFor("http://other.test/a"), "");
    EXPECT_EQ(Lookup->ProxyFor("http://far.test/a"), Proxy());
}

TEST_F(SystemProxyTest, NoSettingsIsDirect) {
    ASSERT_TRUE(Settings.Set("", "mode", "'none'"));
    EXPECT_EQ(Lookup->ProxyFor("http://pkg.test/a"), "");
    EXPECT_EQ(Lookup->Told("http://pkg.test/a"), "");
}

// A script that never comes: the first host goes direct after the bound, the next ones at once
// while that question is still out.
TEST_F(SystemProxyTest, HangingScriptCountsAsDirectWithinTheBound) {
    testing::TRawHttpServer silent(
        [](testing::TRawHttpServer::TConnection& connection,
           const testing::TRawHttpServer::TRequest&) { connection.Sleep(60000); });
    ASSERT_TRUE(Settings.Script(silent.Url("/proxy.pac")));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Lookup->ProxyFor("http://pkg.test/a"), "");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(BoundMs + 1500));
    EXPECT_TRUE(platform::desktop::ProxyQuestionsOutstanding());
    start = Clock::now();
    EXPECT_EQ(Lookup->ProxyFor("http://other.test/a"), "");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(BoundMs / 2));
    // The script's server goes: the question ends, and so can the process.
    silent.Stop();
    for (int i = 0; i < 250 && platform::desktop::ProxyQuestionsOutstanding(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(platform::desktop::ProxyQuestionsOutstanding());
}

} // namespace

} // namespace corvina
