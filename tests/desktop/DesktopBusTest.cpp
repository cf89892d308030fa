// The main window with the real desktop services, on private session and system buses with
// python-dbusmock's logind, NetworkManager and notification server, a mock portal and a recorder
// of the launcher signal, against a loopback mirror. Only the dialogs and the process are
// stood in for.
#include "decoration/f_ShadowFrame.h"
#include "forms/Picture.h"
#include "forms/WindowTexts.h"
#include "forms/f_Main.h"
#include "public/face/HttpClientIntf.h"
#include "shell/f_Logger.h"
#include "tests/desktop/PrivateBuses.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SignInPortal.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInformation>
#include <QRect>
#include <QTimer>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace fs = std::filesystem;

// Every launcher entry update the session bus carries.
class TLauncherRecorder : public QObject {
    Q_OBJECT
public:
    struct TUpdate {
        QString App;
        double Progress;
        bool Visible;
    };
    explicit TLauncherRecorder(QDBusConnection bus) {
        bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                    QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
    }
    std::vector<TUpdate> Updates;

private:
    Q_SLOT void Update(const QString& app, const QVariantMap& properties) {
        Updates.push_back({app, properties.value(QStringLiteral("progress")).toDouble(),
                           properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

namespace {

using testing::TLoopbackServer;

// Dialogs answered at once (the failure dialog: back); what they saw is the test's.
class TBusTestServices : public TMainServices {
public:
    TBusTestServices(TLogger& logger, IHttpClientPtr client, std::function<void()> onDialog)
        : FLogger(logger), FClient(std::move(client)), FOnDialog(std::move(onDialog)) {}

    int InfoShown = 0;
    void WriteLog(const std::string& text, int level) override { FLogger.WriteLog(text, level); }
    IHttpClientPtr HttpClient() override { return FClient; }
    TMsgAnswer ShowMsgDlg(TMsgKind, const std::string&) override { return maOk; }
    TInfoChoice ShowInfoDlg(const char*) override {
        ++InfoShown;
        FOnDialog();
        return icBack;
    }
    bool IsNetworkConnected() override { return true; }
    bool ShellOpen(const std::string&) override { return true; }
    void TerminateSelf() override {}
    std::string BrowseForFolder(QWidget*, const std::string&) override { return {}; }
    std::unique_ptr<TDesktopServices> CreateDesktop() override { return CreateSystemDesktop(); }

private:
    TLogger& FLogger;
    IHttpClientPtr FClient;
    std::function<void()> FOnDialog;
};

std::string Payload(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    }
    return data;
}

constexpr std::size_t PackageSize = std::size_t{2} * 1024 * 1024;

class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "save");
        fs::create_directories(dir / "log");
        logger = std::make_unique<TLogger>(nullptr, (dir / "log").string() + "/");
        // A download that lasts about a second: the launcher gets several updates.
        server.Options()->DelayBetweenChunksMs = 150;
    }
    void TearDown() override {
        window.reset();
        logger.reset();
    }

    // A shown window on the test's save folder and mirror (or the lines given); the second line
    // is dead.
    Tfrm_Main& Open(std::string first = {}, const std::string& second = "127.0.0.1:1") {
        IHttpClientPtr client = GetHttpClient()->Clone();
        client->SetSourceRetries(1); // a mirror that went away fails at once
        auto owned = std::make_unique<TBusTestServices>(*logger, client, [this] { OnDialog(); });
        services = owned.get();
        window = std::make_unique<Tfrm_Main>(
            std::move(owned), MakeDownloadLines(first.empty() ? server.Host() : first, second));
        window->show();
        window->labCustomClick();
        window->edtDir->setText(QString::fromStdString((dir / "save").string() + "/"));
        window->edtDirExit();
        window->labBackClick();
        return *window;
    }
    fs::path Target() const { return dir / "save" / "Corvina（Vestamar）（完整安装包）.exe"; }

    // Runs `check` every 20 ms while the window downloads.
    void Sample(const std::function<void()>& check) {
        sampler.setInterval(20);
        QObject::disconnect(&sampler, nullptr, nullptr, nullptr);
        QObject::connect(&sampler, &QTimer::timeout, check);
        sampler.start();
    }
    // Handles events until `done` holds or 5 s have passed.
    static bool Within5s(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }
    int LogindInhibitors() const {
        const QDBusMessage reply = buses.System().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
        if (reply.arguments().isEmpty()) {
            return -1;
        }
        const auto list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        int count = 0;
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            ++count;
        }
        list.endArray();
        return count;
    }
    void Mock(QDBusConnection bus, const QString& service, const QString& path,
              const QString& method, const QVariantList& args) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(args);
        const QDBusMessage reply = bus.call(call);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    void OnDialog() {
        if (onDialog) {
            onDialog();
        }
    }

    testing::TTempDir scratch;
    fs::path dir = scratch.Path();
    testing::TPrivateBuses buses{dir};
    TLoopbackServer server{Payload(PackageSize), "/uploads/.*\\.exe"}; // the package alone
    std::unique_ptr<TLogger> logger;
    TBusTestServices* services = nullptr;
    std::unique_ptr<Tfrm_Main> window;
    QTimer sampler;
    std::function<void()> onDialog;
};

} // namespace

// The inhibitor is asked for once bytes flow and given back at every end: a complete download
// and a failed one (before its dialog shows). The portal comes first where it answers.
TEST_F(DesktopBusTest, InhibitorIsHeldWhileBytesFlowAndGivenBackAtEveryEnd) {
    buses.StartTemplate("org.freedesktop.login1", "logind", true);
    int most = 0;
    Sample([&] { most = std::max(most, LogindInhibitors()); });
    Tfrm_Main& w = Open();
    w.btnDownloadNowClick();
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(Within5s([&] { return LogindInhibitors() == 0; }));
    EXPECT_NE(buses.Log("org.freedesktop.login1").find("Inhibit \"sleep:idle\" \"Corvina\""),
              std::string::npos)
        << buses.Log("org.freedesktop.login1");

    // The mirror goes away in the middle: the failure dialog finds nothing held.
    fs::remove(Target());
    server.Options()->DownAfterTotal = static_cast<std::int64_t>(server.BodyBytes()) + 300000;
    most = 0;
    int heldAtDialog = -1;
    onDialog = [&] {
        Within5s([&] { return LogindInhibitors() == 0; });
        heldAtDialog = LogindInhibitors();
    };
    w.btnDownloadNowClick();
    EXPECT_EQ(services->InfoShown, 1);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(heldAtDialog, 0);
}

TEST_F(DesktopBusTest, PortalHoldsTheInhibitorWhereItAnswers) {
    buses.StartTemplate("org.freedesktop.login1", "logind", true);
    buses.StartTemplate("org.freedesktop.portal.Desktop",
                        (fs::path(CORVINA_TEST_DIR) / "portal_inhibit.py").string(), false);
    int most = 0;
    Sample([&] { most = std::max(most, LogindInhibitors()); });
    Open().btnDownloadNowClick();
    EXPECT_TRUE(window->Finished());
    EXPECT_EQ(most, 0);
    EXPECT_TRUE(Within5s([&] {
        return buses.Log("org.freedesktop.portal.Desktop").find(" Close") != std::string::npos;
    }));
    const std::string log = buses.Log("org.freedesktop.portal.Desktop");
    EXPECT_NE(log.find("Inhibit \"\" 12"), std::string::npos) << log;
    EXPECT_LT(log.find("Inhibit"), log.find(" Close")) << log;
}

// A notification of how the download ended, only where the window is not the active one; its
// click brings the window up. A download that failed on every line with NetworkManager saying
// online ends in the failure dialog and its notice.
TEST_F(DesktopBusTest, TheUserIsToldOfTheEndOnlyWhenLookingElsewhere) {
    struct TEnd {
        bool MirrorGoesAway;
        const char* Summary;
    };
    const std::vector<TEnd> ends = {{false, DownloadCompleteText}, {true, DownloadFailedText}};
    buses.StartTemplate("org.freedesktop.Notifications", "notification_daemon", false);
    buses.StartTemplate("org.freedesktop.NetworkManager", "networkmanager", true,
                        R"({"State": 70})"); // NM_STATE_CONNECTED_GLOBAL
    const std::string package = Target().filename().string();
    const auto notices = [&](const char* summary) {
        const std::string log = buses.Log("org.freedesktop.Notifications");
        const std::string notice = std::string("\"") + summary + "\" \"" + package + "\"";
        int count = 0;
        for (auto at = log.find(notice); at != std::string::npos; at = log.find(notice, at + 1)) {
            ++count;
        }
        return count;
    };
    QWidget elsewhere;
    int dialogs = 0;
    for (const TEnd& end : ends) {
        for (bool active : {true, false}) {
            SCOPED_TRACE(std::string(end.Summary) + (active ? ", active" : ", inactive"));
            fs::remove(Target());
            server.Options()->DownAfterTotal =
                end.MirrorGoesAway ? static_cast<std::int64_t>(server.BodyBytes()) + 300000 : -1;
            Tfrm_Main& w = Open();
            // Qt's offscreen platform activates every window it shows, the shadow's too; on X11
            // the shadow never takes the focus. Without it, activation goes as on a desktop.
            w.findChild<TFormShadow*>()->SetActive(false);
            QWidget* focus = active ? static_cast<QWidget*>(&w) : &elsewhere;
            focus->show();
            focus->activateWindow();
            ASSERT_TRUE(Within5s([&] {
                return focus->isActiveWindow() && QNetworkInformation::instance() != nullptr &&
                       QNetworkInformation::instance()->reachability() ==
                           QNetworkInformation::Reachability::Online;
            }));
            QCoreApplication::processEvents(); // the network's queued news reach the window
            w.btnDownloadNowClick();
            EXPECT_EQ(w.Finished(), !end.MirrorGoesAway);
            dialogs += services->InfoShown;
        }
    }
    EXPECT_EQ(dialogs, 2);
    // Messages of one connection arrive in order: once the last end's notification is in, one
    // of an earlier end would be there before it.
    EXPECT_TRUE(Within5s([&] { return notices(ends.back().Summary) > 0; }));
    for (const TEnd& end : ends) {
        EXPECT_EQ(notices(end.Summary), 1) << end.Summary << "\n"
                                           << buses.Log("org.freedesktop.Notifications");
    }
    EXPECT_FALSE(window->isActiveWindow());
    // A user clicks a notice they see, which the program knows once the server's answer to the
    // call is in: the click is repeated, a few times a second, until the window comes up.
    QElapsedTimer sinceClick;
    EXPECT_TRUE(Within5s([&] {
        if (!sinceClick.isValid() || sinceClick.elapsed() >= 200) {
            sinceClick.start();
            Mock(buses.Session(), QStringLiteral("org.freedesktop.Notifications"),
                 QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("EmitSignal"),
                 {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                  QStringLiteral("us"),
                  QVariant::fromValue(
                      QVariantList{static_cast<uint>(ends.size()), QStringLiteral("default")})});
        }
        return window->isActiveWindow();
    }));
}

// Launcher updates name the installed entry, grow, come at most twice a second and end cleared.
TEST_F(DesktopBusTest, LauncherProgressGrowsAndIsClearedAtTheEnd) {
    TLauncherRecorder recorder(buses.Session());
    QElapsedTimer clock;
    clock.start();
    Open().btnDownloadNowClick();
    const qint64 tookMs = clock.elapsed();
    ASSERT_TRUE(window->Finished());
    ASSERT_TRUE(
        Within5s([&] { return !recorder.Updates.empty() && !recorder.Updates.back().Visible; }));
    const auto& updates = recorder.Updates;
    ASSERT_GE(updates.size(), 3u); // at least two steps of progress and the clear
    EXPECT_LE(static_cast<qint64>(updates.size()), tookMs / 500 + 2);
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        EXPECT_EQ(updates[i].App, QStringLiteral("application://corvina.desktop"));
        EXPECT_TRUE(updates[i].Visible) << i;
        EXPECT_GE(updates[i].Progress, i == 0 ? 0.0 : updates[i - 1].Progress) << i;
    }
    EXPECT_GT(updates[updates.size() - 2].Progress, updates.front().Progress);
    EXPECT_EQ(updates.back().Progress, 0.0);
}

// Every line fails: with NetworkManager saying offline, the page waits and the download goes on
// by itself once the network and the mirror are back; without NetworkManager, the failure dialog
// as always.
TEST_F(DesktopBusTest, OfflineWaitsForTheNetworkAndResumesWithoutNetworkManagerTheDialog) {
    for (bool networkManager : {false, true}) {
        SCOPED_TRACE(networkManager);
        if (networkManager) {
            buses.StartTemplate("org.freedesktop.NetworkManager", "networkmanager", true,
                                R"({"State": 20})"); // NM_STATE_DISCONNECTED
        }
        fs::remove(Target());
        server.Options()->DownAfterTotal = static_cast<std::int64_t>(server.BodyBytes()) + 300000;
        Tfrm_Main& w = Open();
        if (networkManager) { // the window's backend is this process's one
            ASSERT_TRUE(Within5s([] {
                return QNetworkInformation::instance() != nullptr &&
                       QNetworkInformation::instance()->reachability() ==
                           QNetworkInformation::Reachability::Disconnected;
            }));
            QCoreApplication::processEvents(); // its queued news reach the window
        }
        bool waited = false;
        Sample([&] {
            if (w.labSpeed->text() != QString::fromUtf8(WaitingForNetworkText) || waited) {
                return;
            }
            waited = true;
            server.Options()->DownAfterTotal = -1;
            Mock(buses.System(), QStringLiteral("org.freedesktop.NetworkManager"),
                 QStringLiteral("/org/freedesktop/NetworkManager"),
                 QStringLiteral("SetGlobalConnectionState"), {70U}); // CONNECTED_GLOBAL
        });
        w.btnDownloadNowClick();
        sampler.stop();
        EXPECT_EQ(waited, networkManager);
        EXPECT_EQ(services->InfoShown, networkManager ? 0 : 1);
        EXPECT_EQ(w.Finished(), networkManager);
        EXPECT_EQ(fs::exists(Target()), networkManager);
        server.Options()->DownAfterTotal = -1;
    }
}

// A network with a sign-in portal: every line answers with its page, or NetworkManager says
// "portal" (connectivity 2) while the other line is dead. The page waits with the sign-in text
// and its link; once the user has signed in (and NetworkManager says "full", 4), the download goes
// on by itself within the retry time, and the package is the portal's file, not its page.
TEST_F(DesktopBusTest, SignInWaitEndsByItselfOnceTheLinesServe) {
    for (bool networkManager : {false, true}) {
        SCOPED_TRACE(networkManager);
        if (networkManager) {
            buses.StartTemplate("org.freedesktop.NetworkManager", "networkmanager", true,
                                R"({"State": 70, "Connectivity": 2})");
        }
        fs::remove(Target());
        testing::TSignInPortal portal(networkManager, Payload(PackageSize));
        portal.SetPageDelayMs(200); // each round of asking the lines lasts a while
        Tfrm_Main& w = networkManager ? Open(portal.Host()) : Open(portal.Host(), portal.Host());
        if (networkManager) {
            ASSERT_TRUE(Within5s([] {
                return QNetworkInformation::instance() != nullptr &&
                       QNetworkInformation::instance()->isBehindCaptivePortal();
            }));
            QCoreApplication::processEvents();
        }
        // The wait outlasts one round of asking the lines again: the page stays as it is, its
        // texts, link and bar.
        QElapsedTimer sinceWait;
        QElapsedTimer sinceSignIn;
        int leftWait = 0;
        QString process;
        QRect bar;
        Sample([&] {
            const bool waitShown = w.labSpeed->text() == QString::fromUtf8(WaitingForSignInText) &&
                                   w.labSignIn->isVisible();
            if (sinceSignIn.isValid()) {
                return;
            }
            if (!sinceWait.isValid()) {
                if (waitShown) {
                    sinceWait.start();
                    process = w.labProcess->text();
                    bar = w.imgProcessInner->geometry();
                }
                return;
            }
            const bool same = waitShown && w.labProcess->text() == process &&
                              w.imgProcessInner->geometry() == bar;
            leftWait += same ? 0 : 1;
            if (sinceWait.elapsed() < TDesktopDuties::SignInRetryMs + 500) {
                return;
            }
            sinceSignIn.start();
            portal.SignIn();
            if (networkManager) {
                Mock(buses.System(), QStringLiteral("org.freedesktop.NetworkManager"),
                     QStringLiteral("/org/freedesktop/NetworkManager"),
                     QStringLiteral("SetConnectivity"), {4U}); // NM_CONNECTIVITY_FULL
            }
        });
        w.btnDownloadNowClick();
        sampler.stop();
        EXPECT_EQ(leftWait, 0);
        ASSERT_TRUE(sinceSignIn.isValid()) << "no sign-in wait";
        EXPECT_EQ(services->InfoShown, 0);
        EXPECT_TRUE(w.Finished());
        EXPECT_EQ(testing::ReadFile(Target()), Payload(PackageSize));
        EXPECT_FALSE(w.labSignIn->isVisible());
    }
}

} // namespace corvina

#include "DesktopBusTest.moc"
