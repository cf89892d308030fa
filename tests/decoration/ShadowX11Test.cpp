// The shadow on a real X server: Xvfb started by the test, with and without the compositing
// manager xcompmgr, checked through the server's own view of the windows.

#include "decoration/f_ShadowFrame.h"
#include "platform/gui/CompositingManager.h"
#include "platform/gui/ScreenSelection.h"
#include "platform/gui/StackWindowBelow.h"
#include "platform/gui/TopLevelWatch.h"
#include "platform/gui/X11Connection.h"
#include "tests/decoration/ShadowedForm.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace {

constexpr int Wait = 5000;

// A child process with no standard input or output that is ended (SIGTERM) and reaped when the
// object goes, and also when this process dies first. `passFd`, if given, is handed over as fd 3.
class TChild {
public:
    explicit TChild(std::vector<std::string> args, int passFd = -1) {
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        FPid = fork();
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            if (passFd >= 0) {
                dup2(passFd, 3);
            }
            closefrom(passFd >= 0 ? 4 : 3);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TChild() { Stop(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Running() const { return FPid > 0; }
    void Stop() {
        if (FPid <= 0) {
            return;
        }
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    // Waits for the process to end by itself; false when it is still running after `ms`.
    bool Finish(int ms) {
        for (int waited = 0; FPid > 0 && waited < ms; waited += 10) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                return true;
            }
            usleep(10000);
        }
        return FPid <= 0;
    }

private:
    pid_t FPid = -1;
};

// A private X server for this process; Qt is started on it.
class X11Environment : public testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        FServer = std::make_unique<TChild>(
            std::vector<std::string>{"bash", X_SERVER_SCRIPT, "1280x800x24"}, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        while (FServer->Running() && poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 &&
               c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return;
        }
        Display = ":" + number;
        setenv("DISPLAY", Display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "ShadowX11Test";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        FApp.reset();
        FServer.reset();
    }
    static inline std::string Display;

private:
    std::unique_ptr<TChild> FServer;
    std::unique_ptr<QApplication> FApp;
};
const auto* const Env = testing::AddGlobalTestEnvironment(new X11Environment);

xcb_connection_t* Conn() {
    return platform::gui::X11Connection();
}

// The root's children from bottom to top, as the server stacks them.
std::vector<xcb_window_t> StackingOrder() {
    xcb_connection_t* conn = Conn();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr), &std::free);
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool Mapped(xcb_window_t w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
        xcb_get_window_attributes_reply(Conn(), xcb_get_window_attributes(Conn(), w), nullptr),
        &std::free);
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

QRect ServerGeometry(xcb_window_t w) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(Conn(), xcb_get_geometry(Conn(), w), nullptr), &std::free);
    return g ? QRect(g->x, g->y, g->width, g->height) : QRect();
}

// True when `below` lies directly beneath `above` among the root's children.
bool DirectlyBeneath(xcb_window_t below, xcb_window_t above) {
    const auto order = StackingOrder();
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        if (order[i] == below) {
            return order[i + 1] == above;
        }
    }
    return false;
}

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root once it manages
// windows (it takes the selection WM_S0 a little earlier).
bool WindowManagerReady() {
    xcb_connection_t* conn = Conn();
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr),
        &std::free);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
        xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    return platform::gui::ScreenSelectionOwned(conn, "WM_S") && prop &&
           xcb_get_property_value_length(prop.get()) == 4;
}

// Shows `window` and waits until the window manager has put it in a frame. A window mapped while
// a window manager is still starting may never be managed; it is shown again then.
bool ShowManaged(QWidget& window) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        window.show();
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (QTest::qWaitFor(
                [&] { return platform::gui::TopLevelAncestor(Conn(), id) != id && Mapped(id); },
                1500)) {
            return true;
        }
        window.hide();
    }
    return false;
}

// Shows the form; returns its shadow window once that is shown, or none after the wait.
xcb_window_t ShowWithShadow(TShadowedForm& form) {
    form.show();
    const TFormShadow& shadow = *form.FShadow;
    if (!QTest::qWaitFor(
            [&] { return shadow.ShadowWindow() && shadow.ShadowWindow()->isVisible(); }, Wait)) {
        return XCB_NONE;
    }
    return static_cast<xcb_window_t>(shadow.ShadowWindow()->winId());
}

bool RunTool(std::vector<std::string> args) {
    TChild tool(std::move(args));
    return tool.Running() && tool.Finish(Wait);
}

class ShadowX11 : public testing::Test {
protected:
    void SetUp() override {
        if (X11Environment::Display.empty() || Conn() == nullptr) {
            GTEST_SKIP() << "no X server could be started";
        }
    }
    void StartCompositor() {
        FCompositor = std::make_unique<TChild>(std::vector<std::string>{"xcompmgr"});
        ASSERT_TRUE(FCompositor->Running()) << "xcompmgr could not be started";
        ASSERT_TRUE(QTest::qWaitFor(&platform::gui::IsCompositingManagerRunning, Wait));
    }
    void TearDown() override {
        FCompositor.reset();
        (void)QTest::qWaitFor([] { return !platform::gui::IsCompositingManagerRunning(); }, Wait);
    }
    std::unique_ptr<TChild> FCompositor;
};

TEST_F(ShadowX11, WithACompositorTheShadowLiesDirectlyBeneathTheForm) {
    StartCompositor();
    TBackdrop backdrop(QRect(0, 0, 1280, 800));
    backdrop.show();
    TShadowedForm form;
    const xcb_window_t shadowId = ShowWithShadow(form);
    ASSERT_NE(shadowId, XCB_NONE);
    const TFormShadow& shadow = *form.FShadow;
    const auto formId = static_cast<xcb_window_t>(form.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Mapped(shadowId); }, Wait));
    EXPECT_EQ(ServerGeometry(shadowId), QRect(284, 184, 652, 448));
    EXPECT_TRUE(DirectlyBeneath(shadowId, formId));

    // Moved by someone else, as a window manager or a drag would do.
    ASSERT_TRUE(RunTool({"xdotool", "windowmove", std::to_string(formId), "100", "120"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ServerGeometry(shadowId).topLeft() == QPoint(84, 104); }, Wait));
    EXPECT_EQ(shadow.Image().BuildCount(), 1);

    // Another window slipped in between them, as a window manager may do, from another
    // connection: the shadow goes back beneath the form by itself, without any event of the form.
    const auto backdropId = static_cast<xcb_window_t>(backdrop.winId());
    ASSERT_TRUE(RunTool({"xdotool", "windowraise", std::to_string(backdropId)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return DirectlyBeneath(shadowId, formId); }, Wait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return StackingOrder().back() == backdropId; }, Wait));
    EXPECT_FALSE(shadow.ShadowWindow()->geometry().isEmpty());
}

// Under a window manager the form lives in a frame that the manager moves and restacks.
TEST_F(ShadowX11, UnderAWindowManagerTheShadowFollowsTheFrame) {
    StartCompositor();
    TChild openbox({"openbox", "--sm-disable"});
    ASSERT_TRUE(openbox.Running());
    ASSERT_TRUE(QTest::qWaitFor(WindowManagerReady, Wait)) << "openbox did not start";
    TBackdrop other(QRect(200, 150, 400, 300));
    other.setWindowFlags(Qt::Window); // an ordinary managed window
    ASSERT_TRUE(ShowManaged(other)) << "openbox does not manage windows";
    const auto otherId = static_cast<xcb_window_t>(other.winId());
    TShadowedForm form;
    const xcb_window_t shadowId = ShowWithShadow(form);
    ASSERT_NE(shadowId, XCB_NONE);
    const auto formId = static_cast<xcb_window_t>(form.winId());
    xcb_window_t frame = formId;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (frame = platform::gui::TopLevelAncestor(Conn(), formId)) != formId; }, Wait))
        << "the form was not reparented";
    auto shadowFollows = [&] {
        const auto at = platform::gui::ScreenPosition(form.windowHandle());
        return at && ServerGeometry(shadowId).topLeft() == *at - QPoint(16, 16) &&
               DirectlyBeneath(shadowId, frame);
    };
    EXPECT_TRUE(QTest::qWaitFor(shadowFollows, Wait));
    // Moved by the window manager.
    ASSERT_TRUE(RunTool({"xdotool", "windowmove", std::to_string(formId), "150", "90"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shadowFollows() && ServerGeometry(shadowId).topLeft() != QPoint(284, 184); },
        Wait));

    // The other window activated (and raised by the window manager) over the form, then the
    // form again: each time the shadow lies directly beneath the frame.
    const auto otherFrame = platform::gui::TopLevelAncestor(Conn(), otherId);
    auto above = [](xcb_window_t upper, xcb_window_t lower) {
        const auto order = StackingOrder();
        return std::find(order.begin(), order.end(), upper) >
               std::find(order.begin(), order.end(), lower);
    };
    ASSERT_TRUE(RunTool({"xdotool", "windowactivate", std::to_string(otherId)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(otherFrame, frame) && shadowFollows(); }, Wait));
    ASSERT_TRUE(RunTool({"xdotool", "windowactivate", std::to_string(formId)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(frame, otherFrame) && shadowFollows(); }, Wait));
}

TEST_F(ShadowX11, ClicksOnTheShadowReachTheWindowBeneath) {
    StartCompositor();
    TBackdrop backdrop(QRect(0, 0, 1280, 800));
    backdrop.show();
    TShadowedForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.FShadow->ShadowWindow() && form.FShadow->ShadowWindow()->isVisible(); },
        Wait));
    QTest::qWait(200);
    // 6 pixels below the form's bottom edge, in the darkest part of the shadow.
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "600", "622", "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return backdrop.Presses == 1; }, Wait));
    EXPECT_NE(QApplication::activeWindow(), form.FShadow->ShadowWindow());
}

TEST_F(ShadowX11, ShadowGoesWithTheCompositorAndComesBackWithIt) {
    StartCompositor();
    TShadowedForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.FShadow->ShadowWindow() && form.FShadow->ShadowWindow()->isVisible(); },
        Wait));
    FCompositor.reset();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !platform::gui::IsCompositingManagerRunning(); }, Wait));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !form.FShadow->ShadowWindow()->isVisible(); }, 5000 + Wait));

    // Back without any change of the form: the watchdog shows the shadow again.
    StartCompositor();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.FShadow->ShadowWindow()->isVisible(); }, 5000 + Wait));
}

TEST_F(ShadowX11, WithoutACompositorNoShadowIsShown) {
    ASSERT_FALSE(platform::gui::IsCompositingManagerRunning());
    TShadowedForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FShadow->Image().BuildCount() == 1; }, Wait));
    QTest::qWait(300);
    QWidget* window = form.FShadow->ShadowWindow();
    EXPECT_TRUE(window == nullptr || !window->isVisible());
    for (xcb_window_t w : StackingOrder()) {
        EXPECT_FALSE(Mapped(w) && ServerGeometry(w).size() == QSize(652, 448));
    }
}

} // namespace

} // namespace corvina
