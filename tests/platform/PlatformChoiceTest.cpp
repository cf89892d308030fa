// Which window system a start asks Qt for, from the user's choice and which displays answer.
#include "platform/gui/PlatformChoice.h"

#include "platform/UniqueFd.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace corvina {

namespace {

using platform::gui::ChooseWindowSystem;

// WAYLAND_DISPLAY live or dead, DISPLAY live or dead, QT_QPA_PLATFORM unset, empty or set: the
// plugin asked for, never none while a window system answers.
TEST(PlatformChoice, PrefersX11ThenWaylandAndKeepsTheUsersChoice) {
    struct Case {
        bool waylandLive;
        bool x11Live;
        const char* qtPlatform;
        const char* plugin;
    };
    const Case cases[] = {
        {true, true, nullptr, "xcb"},
        {true, false, nullptr, "wayland"},
        {false, true, nullptr, "xcb"},
        {false, false, nullptr, ""},
        {true, true, "", "xcb"},
        {true, false, "", "wayland"},
        {false, true, "", "xcb"},
        {false, false, "", ""},
        {true, true, "wayland", "wayland"},
        {true, false, "xcb", "xcb"},
        {false, true, "offscreen", "offscreen"},
        {false, false, "minimal", "minimal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseWindowSystem(c.qtPlatform, c.x11Live, c.waylandLive), c.plugin)
            << "wayland " << c.waylandLive << ", x11 " << c.x11Live << ", QT_QPA_PLATFORM "
            << (c.qtPlatform != nullptr ? '"' + std::string(c.qtPlatform) + '"' : "unset");
    }
}

TEST(PlatformChoice, WaylandSocketLiesInTheRuntimeFolderUnlessAbsolute) {
    struct Case {
        const char* display;
        const char* runtimeDir;
        const char* path;
    };
    const Case cases[] = {
        {"wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
        {nullptr, "/run/user/1000", "/run/user/1000/wayland-0"},
        {"", "/run/user/1000", "/run/user/1000/wayland-0"},
        {"/tmp/compositor", nullptr, "/tmp/compositor"},
        {"wayland-1", nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::gui::WaylandSocketPath(c.display, c.runtimeDir), c.path)
            << (c.display != nullptr ? c.display : "(unset)");
    }
}

// A socket that listens counts; a name without a listener (a compositor that went away) does not.
TEST(PlatformChoice, OnlyAListeningSocketIsLive) {
    testing::TTempDir dir;
    const std::string path = (dir.Path() / "wayland-test").string();
    ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    EXPECT_FALSE(platform::gui::WaylandDisplayReachable());

    const platform::TUniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    EXPECT_TRUE(platform::gui::WaylandDisplayReachable());
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace

} // namespace corvina
