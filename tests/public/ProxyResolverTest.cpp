// The client's proxy resolver under atPreconfig: each connection takes the proxy named for its
// URL, a real tinyproxy on loopback, the one-source and the several-source calls alike.
#include "public/client/HttpClientImpl.h"
#include "public/face/FailureTexts.h"
#include "tests/support/Files.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TinyProxy.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace corvina {

namespace {

using testing::TLoopbackServer;

class ProxyResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Tiny.Start(Dir.Path().string(), "alice", "s3cret"));
        ProxyUrl = "http://alice:s3cret@127.0.0.1:" + std::to_string(Tiny.Port);
        // The environment names a proxy that is not there: a resolver's answer replaces it.
        ::setenv("http_proxy", Dead.c_str(), 1);
        Client.SetAccessType(atPreconfig);
        Client.SetProxyResolver([this](const std::string& url) {
            std::lock_guard lock(Mutex);
            Asked.push_back(url);
            return url.find(Proxied.Host()) != std::string::npos ? ProxyUrl : std::string();
        });
    }
    void TearDown() override { ::unsetenv("http_proxy"); }

    testing::TTempDir Dir;
    testing::TTinyProxy Tiny;
    TLoopbackServer Proxied{testing::MakeContent(200000), "/file"};
    TLoopbackServer Direct{testing::MakeContent(200000), "/file"};
    std::string ProxyUrl; // what the resolver names for Proxied's URLs
    const std::string Dead = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    THttpClient Client;
    std::mutex Mutex;
    std::vector<std::string> Asked;
};

TEST_F(ProxyResolverTest, EachRequestTakesTheProxyOfItsUrl) {
    std::string text;
    ASSERT_TRUE(Client.Get(Proxied.Url("/file?x=1"), nullptr, nullptr, text)) << text;
    ASSERT_TRUE(Client.Get(Direct.Url(), nullptr, nullptr, text)) << text;
    EXPECT_EQ(Tiny.Requests(),
              std::vector<std::string>{"GET " + Proxied.Url("/file?x=1") + " HTTP/1.1"});
    EXPECT_EQ(Asked, (std::vector<std::string>{Proxied.Url("/file?x=1"), Direct.Url()}));
    // A proxy that is not there fails the request as the connection's failure.
    ProxyUrl = Dead;
    EXPECT_FALSE(Client.Get(Proxied.Url(), nullptr, nullptr, text));
    EXPECT_EQ(text.rfind(SendRequestFailedPrefix + std::string("[7]"), 0), 0u) << text;
    // The named proxy and direct access take no resolver's answer.
    Asked.clear();
    Client.SetAccessType(atDirect);
    ASSERT_TRUE(Client.Get(Proxied.Url(), nullptr, nullptr, text)) << text;
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Tiny.Requests().size(), 1u);
}

// The several-source call: each source through its own proxy, the package whole.
TEST_F(ProxyResolverTest, SeveralSourcesEachTakeTheirOwnProxy) {
    const std::string target = (Dir.Path() / "package").string();
    ASSERT_EQ(
        Client.DownloadFromMirrors({Proxied.Url(), Direct.Url()}, target, nullptr, 0, nullptr),
        DOWNLOAD_COMPLETE)
        << Client.GetLastErrorText();
    EXPECT_EQ(testing::ReadFile(target), testing::MakeContent(200000));
    const std::vector<std::string> requests = Tiny.Requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& request : requests) {
        EXPECT_NE(request.find(Proxied.Url()), std::string::npos) << request;
    }
    EXPECT_EQ(Proxied.Requests(), static_cast<int>(requests.size()));
    EXPECT_GT(Direct.Requests(), 0);
}

} // namespace

} // namespace corvina
