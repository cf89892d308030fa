// A later copy's request to show the running copy's window.
#include "platform/ShowChannel.h"

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace corvina {

namespace {

TEST(ShowChannel, RequestReachesTheListeningCopyOnly) {
    testing::TTempDir dir;
    const std::string path = (dir.Path() / "Ravelin_KX.show").string();
    EXPECT_FALSE(platform::SendShowRequest(path)) << "nobody listens yet";

    // An ordinary file stands where the socket must go. Binding to an existing path fails, so the
    // channel has to clear it first.
    testing::WriteFile(path, "left by a killed copy");
    {
        platform::TShowChannel channel(path);
        ASSERT_GE(channel.Fd(), 0) << "a stale file at the path is replaced";
        EXPECT_FALSE(channel.TakeRequests()) << "nothing waits";
        EXPECT_TRUE(platform::SendShowRequest(path));
        EXPECT_TRUE(platform::SendShowRequest(path));
        // One call takes both waiting requests, so two senders lead to a single showing of the
        // window.
        EXPECT_TRUE(channel.TakeRequests());
        EXPECT_FALSE(channel.TakeRequests()) << "taken once";
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the channel goes with its copy";
    EXPECT_FALSE(platform::SendShowRequest(path));
    // A Unix socket address holds about a hundred bytes of path, so 200 cannot fit and must be
    // refused rather than cut.
    EXPECT_FALSE(platform::SendShowRequest(std::string(200, 'x'))) << "too long for an address";
}

// A peer that connects and says something else, or nothing, is no request to show.
TEST(ShowChannel, OtherTalkIsNoRequest) {
    testing::TTempDir dir;
    const std::string path = (dir.Path() / "c.show").string();
    platform::TShowChannel channel(path);
    ASSERT_GE(channel.Fd(), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy writes no terminating zero; the zeroed address supplies it, provided the path is
    // shorter than sun_path.
    path.copy(address.sun_path, path.size());
    for (const std::string text : {"hide\n", "", "sh"}) {
        SCOPED_TRACE(text);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The connection completes in the listen queue before the channel accepts it, so one
        // thread can play both sides. Closing before TakeRequests lets the reader meet the end of
        // the stream.
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        EXPECT_FALSE(channel.TakeRequests());
    }
}

} // namespace

} // namespace corvina
