#pragma once

#include "forms/DesktopDuties.h"
#include "forms/DesktopServices.h"
#include "forms/DownloadFlow.h"
#include "forms/DownloadLines.h"
#include "forms/MainServices.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPoint;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace corvina {

class TDownloadRunner;
class TFormShadow;
class TPicture;
class TPNGImageButtonEx;
class TProgressPanel;
struct THttpDownloadInfo;

// The program's main window: choose a line, download the package with progress, start the
// installer. Failures lead to the failure dialog; notices and questions go through the message
// dialog. The controls are public, as a designed form's are.
class Tfrm_Main : public QWidget {
    Q_OBJECT
public:
    Tfrm_Main(std::unique_ptr<TMainServices> services, TDownloadLines lines,
              QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // Controls.
    QWidget* pnlGg = nullptr;
    TPicture* imgTop = nullptr;
    QWidget* pnlMinClose = nullptr;
    TPNGImageButtonEx* btnSmall = nullptr;
    TPNGImageButtonEx* btnClose = nullptr;
    QStackedWidget* PC = nullptr;
    QWidget* TS1 = nullptr;
    QWidget* TS2 = nullptr;
    QWidget* TS3 = nullptr;
    QLabel* labCustom = nullptr;
    TPicture* imgGray = nullptr;
    TPicture* btnDownloadNow = nullptr;
    QWidget* pnlRdbtn = nullptr;
    // One per download line, in the lines' order; rdbDX and RdbLT are the first two.
    std::vector<QRadioButton*> LineButtons;
    QRadioButton* rdbDX = nullptr;
    QRadioButton* RdbLT = nullptr;
    // The folder page's controls exist from its first opening (labCustomClick) on.
    QLabel* labDirInfo = nullptr;
    QLineEdit* edtDir = nullptr;
    TPicture* btnDir = nullptr;
    TPicture* btnDownload = nullptr;
    QLabel* labBack = nullptr;
    QLabel* labProcess = nullptr;
    QLabel* labSpeed = nullptr;       // speed and remaining time under the bar
    TProgressPanel* Panel1 = nullptr; // also tells assistive tools the percentage
    TPicture* imgProcessOuter = nullptr;
    TPicture* imgProcessInner = nullptr;
    TPicture* btnInstall = nullptr;
    QLabel* labSignIn = nullptr; // opens the sign-in page while the sign-in wait lasts

    // Event handlers.
    void FormCreate();
    void FormShow();
    void btnSmallClick();
    void btnCloseClick();
    void imgTopMouseDown(const QPoint& globalPos, Qt::MouseButton button); // any button
    void labCustomClick();
    void labBackClick();
    void labSignInClick();
    void TS2Show();
    void edtDirExit();
    void btnDirClick();
    void btnDownloadNowClick();
    void btnDownloadClick();
    void btnInstallClick();

    // Window state, for the tests.
    const std::string& SaveDir() const { return FSaveDir; }
    const std::string& TargetFile() const { return FFlow.TargetFile(); }
    bool StopRequested() const { return FStopRequested; }
    bool Finished() const { return FFinished; }
    bool Failed() const { return FFailed; }
    std::int64_t Position() const { return FPosition; }
    std::int64_t Total() const { return FTotal; }
    const TDesktopDuties& Duties() const { return FDuties; }

    // The progress callback: the client runs on a worker thread, and each of its reports is
    // handed to this window's thread while the worker waits for the Cancel answer.
    void DownloadProgress(const THttpDownloadInfo& info, bool& cancel);
    bool Downloading() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter where the focused control leaves it: the page's own button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateTitle();
    void CreateStartPage();
    void CreateProgressPage();
    void CreateFolderPage();
    void SetTabOrder();
    void StartDownload();
    void CreateLineButtons();
    int CheckedLine() const;
    bool PrepareDownload();
    bool RunAgainAfter(std::int32_t result);
    std::int32_t RunDownload();
    std::int32_t LookUpManifest();
    bool WaitForNetwork();
    bool WaitForSignIn();
    void TellDesktopTheEnd(std::int32_t result);
    void ShowCompletion();
    void BringToFront();
    void OpenBrowser();
    void SetProgressPosition(std::int64_t value);
    void SetProgressTotal(std::int64_t value);
    void RefreshProgress();
    bool LeaveSignInWait(std::int64_t position);
    void ShowSpeed(const THttpDownloadInfo& info);
    void ShowReceived(std::int64_t position);
    void ShowConnecting();
    void StepBusyBar();
    void ShowPackageFolder();
    bool AskStop();
    void ResetDownloadState();
    void TerminateSelf();
    bool IsNetworkConnected();
    void Notice(const std::string& text);
    void Log(const char* text, const std::string& detail) noexcept;

    TFormShadow* FShadow = nullptr;     // a child object: freed with the window
    TDownloadRunner* FRunner = nullptr; // a child object: freed with the window
    QTimer* FBusyTimer = nullptr;       // moves the bar while the length is unknown
    int FBusyStep = 0;
    static constexpr int BusyStepMs = 40;
    static constexpr int BusyStepPixels = 8;
    static constexpr int LineStep = 48;       // from one line button to the next
    static constexpr int NetworkPollMs = 250; // a waiting download looks this often
    std::unique_ptr<TMainServices> FServices;
    std::unique_ptr<TDesktopServices> FDesktop;
    TDesktopDuties FDuties;
    TDownloadFlow FFlow;
    std::chrono::steady_clock::time_point FStartedAt; // of the download the page shows
    std::string FSaveDir;
    std::string FSignInUrl; // the page labSignIn opens
    // The page shows the sign-in wait: the lines asked again meanwhile leave it as it is until
    // bytes come beyond those on hand at their first report (-1 before it).
    bool FSignInOnPage = false;
    std::int64_t FSignInOnHand = -1;
    bool FStopRequested = false;
    bool FFinished = false;
    bool FFailed = false;
    // A close request during a download was confirmed: the window closes once it has stopped.
    bool FCloseAfterStop = false;
    bool FAskingToClose = false;
    // 64-bit, as the client reports them: packages beyond 2 GiB show the right percentage.
    std::int64_t FPosition = 0;
    std::int64_t FTotal = 100;
};

} // namespace corvina
