#include "forms/f_Main.h"

#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "decoration/f_ShadowFrame.h"
#include "forms/Accessibility.h"
#include "forms/DialogCodes.h"
#include "forms/DownloadRunner.h"
#include "forms/FormBuilders.h"
#include "forms/LineButton.h"
#include "forms/PackageDigest.h"
#include "forms/Picture.h"
#include "forms/ProgressPanel.h"
#include "forms/WindowLook.h"
#include "forms/WindowTexts.h"
#include "platform/DataFolders.h"
#include "platform/TickCount.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/WindowManager.h"
#include "platform/gui/WindowMove.h"
#include "public/face/HttpClientIntf.h"
#include "public/face/ProgressText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace corvina {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QColor LinkGray(141, 141, 141);

// The picture of a line's caption, where the artwork has one.
const char* CaptionArtworkOf(const std::string& lineName) {
    if (lineName == TelecomLineName) {
        return decoration::LineTelecomCaption;
    }
    if (lineName == UnicomLineName) {
        return decoration::LineUnicomCaption;
    }
    return nullptr;
}

// A download line's radio button, in the window's 11-pixel font. Its caption is drawn from the
// artwork picture of the same words where there is one, so that the start page's first frame
// draws no text.
QRadioButton* MakeLineButton(QWidget* parent, const QString& name, const std::string& caption,
                             QRect geometry) {
    auto* button = new TLineButton(QString::fromStdString(caption), parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setFont(WindowFont(11));
    if (const char* artwork = CaptionArtworkOf(caption)) {
        button->SetCaptionArtwork(artwork);
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

Tfrm_Main::Tfrm_Main(std::unique_ptr<TMainServices> services, TDownloadLines lines, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), FServices(std::move(services)),
      FDesktop(FServices->CreateDesktop()),
      FFlow(std::move(lines), FServices->HttpClient(), FServices->ReleaseFile(),
            FServices->ProxyLookup()) {
    decoration::InitArtwork();
    InstallAccessibility();
    CreateControls();
    FormCreate();
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::CreateControls() {
    setWindowTitle(QStringLiteral("Corvina"));
    setFixedSize(620, 416);
    move(platform::gui::FitOnScreen(QRect(QPoint(428, 161), size())));
    pnlGg = MakePanel(this, "pnlGg", rect(), Qt::white);
    CreateTitle();

    // The page control: pages change only by code, so it is a stack without tabs.
    PC = new QStackedWidget(pnlGg);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setGeometry(0, 241, 620, 175);
    PC->setContentsMargins(4, 4, 4, 4);
    TS1 = new QWidget;
    TS2 = new QWidget;
    TS3 = new QWidget;
    for (QWidget* page : {TS1, TS2, TS3}) {
        PC->addWidget(page);
    }
    connect(PC, &QStackedWidget::currentChanged, this, [this] {
        if (PC->currentWidget() == TS2) {
            TS2Show();
        } else if (PC->currentWidget() == TS1) {
            btnDownloadNow->setFocus(); // Enter downloads, as when the window opened
        }
    });
    CreateStartPage();
    CreateProgressPage();
    SetTabOrder();
}

// Tab walks the controls as they read, top to bottom and left to right: the title glyphs, then
// the page's controls. The start page opens with its download button focused.
void Tfrm_Main::SetTabOrder() {
    std::vector<QWidget*> order{btnSmall, btnClose, btnDownloadNow};
    order.insert(order.end(), LineButtons.begin(), LineButtons.end());
    order.push_back(btnInstall);
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    btnDownloadNow->setFocus();
}

void Tfrm_Main::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QWidget* page = PC->currentWidget();
    TPicture* button = page == TS1   ? btnDownloadNow
                       : page == TS2 ? btnDownload
                       : page == TS3 ? btnInstall
                                     : nullptr;
    if (!enter || button == nullptr || !button->isVisible()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    button->Click();
}

// The banner, which drags the window, and the title-bar glyphs over its top right corner.
void Tfrm_Main::CreateTitle() {
    imgTop = MakePicture(pnlGg, "imgTop", {0, 0, 620, 241}, decoration::MainBanner);
    connect(imgTop, &TPicture::MouseDown, this, [this](Qt::MouseButton button, QPoint globalPos) {
        imgTopMouseDown(globalPos, button);
    });
    pnlMinClose = MakePanel(pnlGg, "pnlMinClose", {539, 0, 81, 27});
    // Both glyphs are right-aligned in the panel; the close glyph is hidden, so the minimise
    // glyph takes the right edge.
    btnClose =
        MakeTitleGlyph(pnlMinClose, "btnClose", decoration::CloseNormal, decoration::CloseHover);
    connect(btnClose, &TPNGImageButton::OnClick, this, [this] { btnCloseClick(); });
    btnClose->hide();
    btnSmall = MakeTitleGlyph(pnlMinClose, "btnSmall", decoration::MinimizeNormal,
                              decoration::MinimizeHover);
    connect(btnSmall, &TPNGImageButton::OnClick, this, [this] { btnSmallClick(); });
}

void Tfrm_Main::CreateStartPage() {
    labCustom = MakeLabel(TS1, "labCustom", CustomDownloadText, {512, 127, 60, 17}, 12, LinkGray);
    labCustom->setCursor(Qt::PointingHandCursor);
    labCustom->installEventFilter(this);
    labCustom->hide();
    imgGray = MakePicture(TS1, "imgGray", {576, 128, 14, 15}, decoration::GrayArrow);
    imgGray->hide();
    btnDownloadNow = MakePictureButton(TS1, "btnDownloadNow", {199, 42, 215, 57}, DownloadNowText,
                                       decoration::DownloadNowNormal, decoration::DownloadNowHover,
                                       decoration::DownloadNowPressed);
    connect(btnDownloadNow, &TPicture::Clicked, this, &Tfrm_Main::btnDownloadNowClick);
    CreateLineButtons();
}

// One radio button per download line, side by side; the first two keep the names the window's
// design gives them. The first line is checked.
void Tfrm_Main::CreateLineButtons() {
    const std::vector<TDownloadLine>& lines = FFlow.Lines().Lines;
    const int count = static_cast<int>(lines.size());
    pnlRdbtn = MakePanel(TS1, "pnlRdbtn", {6, 103, std::max(153, 6 + LineStep * count), 40});
    for (int i = 0; i < count; ++i) {
        const QString name = i == 0   ? QStringLiteral("rdbDX")
                             : i == 1 ? QStringLiteral("RdbLT")
                                      : QStringLiteral("rdbLine%1").arg(i + 1);
        LineButtons.push_back(MakeLineButton(pnlRdbtn, name,
                                             lines[static_cast<std::size_t>(i)].Name,
                                             {6 + LineStep * i, 24, 49, 17}));
    }
    rdbDX = count > 0 ? LineButtons[0] : nullptr;
    RdbLT = count > 1 ? LineButtons[1] : nullptr;
    if (rdbDX != nullptr) {
        rdbDX->setChecked(true);
    }
}

int Tfrm_Main::CheckedLine() const {
    for (std::size_t i = 0; i < LineButtons.size(); ++i) {
        if (LineButtons[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Tfrm_Main::CreateProgressPage() {
    labProcess = MakeLabel(TS3, "labProcess", ProgressStartText, {32, 18, 98, 19}, 13, Qt::black);
    labProcess->setMinimumWidth(98);
    Panel1 = new TProgressPanel(TS3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(21, 38, 569, 42);
    Panel1->setAccessibleName(Text(ProgressName));
    FillBackground(Panel1, Qt::white);
    imgProcessOuter =
        MakePicture(Panel1, "imgProcessOuter", {10, 6, 551, 19}, decoration::ProgressTrack);
    // The fill keeps its natural size and is cut off at the control's width.
    imgProcessInner =
        MakePicture(Panel1, "imgProcessInner", {10, 6, 0, 19}, decoration::ProgressFill);
    imgProcessInner->SetStretch(false);
    labSpeed = MakeLabel(Panel1, "labSpeed", "", {10, 26, 551, 15}, 12, LinkGray);
    btnInstall = MakePictureButton(TS3, "btnInstall", {209, 81, 194, 48}, InstallNowText,
                                   decoration::InstallNormal, decoration::InstallHover,
                                   decoration::InstallPressed);
    connect(btnInstall, &TPicture::Clicked, this, &Tfrm_Main::btnInstallClick);
    btnInstall->hide();
    labSignIn = MakeLabel(TS3, "labSignIn", OpenSignInPageText, {256, 96, 100, 19}, 13,
                          QColor(72, 124, 181));
    labSignIn->setAlignment(Qt::AlignCenter);
    labSignIn->setCursor(Qt::PointingHandCursor);
    labSignIn->installEventFilter(this);
    labSignIn->hide();
}

// The folder page is reached only through a link the window never shows: its controls are made
// when it is first opened, which keeps them out of the program's start.
void Tfrm_Main::CreateFolderPage() {
    labDirInfo = MakeLabel(TS2, "labDirInfo", SaveFolderText, {43, 29, 65, 19}, 13, Qt::black);
    edtDir = new QLineEdit(TS2);
    edtDir->setObjectName(QStringLiteral("edtDir"));
    edtDir->setGeometry(111, 27, 362, 23);
    edtDir->setReadOnly(true);
    edtDir->setStyleSheet(QStringLiteral(
        "QLineEdit { color: #808080; border: 1px solid #c0c0c0; background: white; }"));
    edtDir->installEventFilter(this);
    btnDir = MakePictureButton(TS2, "btnDir", {482, 26, 70, 26}, ChangeFolderText,
                               decoration::ChangeNormal, decoration::ChangeHover,
                               decoration::ChangePressed);
    connect(btnDir, &TPicture::Clicked, this, &Tfrm_Main::btnDirClick);
    btnDownload = MakePictureButton(TS2, "btnDownload", {208, 90, 196, 50}, DownloadNowText,
                                    decoration::DownloadNormal, decoration::DownloadHover,
                                    decoration::DownloadPressed);
    connect(btnDownload, &TPicture::Clicked, this, &Tfrm_Main::btnDownloadClick);
    labBack = MakeLabel(TS2, "labBack", BackText, {543, 122, 46, 19}, 13, QColor(72, 124, 181));
    labBack->setCursor(Qt::PointingHandCursor);
    labBack->installEventFilter(this);
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    bool leftClick = event->type() == QEvent::MouseButtonRelease &&
                     static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (watched == labCustom && leftClick) {
        labCustomClick();
    } else if (watched == labBack && leftClick) {
        labBackClick();
    } else if (watched == labSignIn && leftClick) {
        labSignInClick();
    } else if (watched == edtDir && event->type() == QEvent::FocusOut) {
        edtDirExit();
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void Tfrm_Main::FormCreate() {
    FShadow = new TFormShadow(this);
    FShadow->SetOwnerForm(this);
    FRunner = new TDownloadRunner(
        [this](const THttpDownloadInfo& info, bool& cancel) { DownloadProgress(info, cancel); },
        this);
    FBusyTimer = new QTimer(this);
    FBusyTimer->setInterval(BusyStepMs);
    connect(FBusyTimer, &QTimer::timeout, this, &Tfrm_Main::StepBusyBar);
    ResetDownloadState();
    PC->setCurrentWidget(TS1);
}

void Tfrm_Main::FormShow() {
    FShadow->SetActive(true);
    std::string folder = platform::PackageFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a failure shows at download time
    FSaveDir = folder;
}

void Tfrm_Main::ResetDownloadState() {
    FStopRequested = false;
    FFinished = false;
    FFailed = false;
    FPosition = 0;
    FTotal = 100;
    FBusyTimer->stop();
    FFlow.Reset();
}

// The window's one way into the log: `text` and `detail` as one entry at level 0. It runs inside
// Qt slots and event handlers, so a log that cannot be written costs the entry (reported on
// standard error), never the window.
void Tfrm_Main::Log(const char* text, const std::string& detail) noexcept {
    try {
        FServices->WriteLog(text + detail, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tfrm_Main: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Tfrm_Main: the log could not be written\n");
    }
}

void Tfrm_Main::Notice(const std::string& text) {
    FServices->ShowMsgDlg(mkNotice, text);
}

bool Tfrm_Main::IsNetworkConnected() {
    return FServices->IsNetworkConnected();
}

void Tfrm_Main::TerminateSelf() {
    FServices->TerminateSelf();
}

void Tfrm_Main::StartDownload() {
    // A retry and a restart after the stop question run the whole flow again, checks included;
    // a download that waited for the network resumes without them.
    bool resume = false;
    for (;;) {
        if (!resume && !PrepareDownload()) {
            return;
        }
        if (!resume) {
            FStartedAt = std::chrono::steady_clock::now();
        }
        PC->setCurrentWidget(TS3);
        std::int32_t result = RunDownload();
        const TDesktopDuties::TAfterFailure after =
            result == DOWNLOAD_FAILED
                ? FDuties.AfterAllLinesFailed(FDesktop->Network(), !FFlow.SignInPage().empty())
                : TDesktopDuties::afFailureDialog;
        resume = after != TDesktopDuties::afFailureDialog;
        if (resume) {
            if (after == TDesktopDuties::afWaitForNetwork ? WaitForNetwork() : WaitForSignIn()) {
                continue;
            }
            resume = false;
            result = DOWNLOAD_STOPPED;
        }
        TellDesktopTheEnd(result);
        if (FCloseAfterStop) {
            close(); // the user confirmed while it ran; the data stays for a resume
            return;
        }
        if (!RunAgainAfter(result)) {
            return;
        }
    }
}

// The flow's checks before a download, each failing one with its notice, and the question
// whether an existing package is downloaded again. False where the flow ends.
bool Tfrm_Main::PrepareDownload() {
    if (PC->currentWidget() == TS2) {
        FSaveDir = edtDir->text().toStdString();
    }
    const TDownloadFlow::TCheckResult check =
        FFlow.Check(FSaveDir, CheckedLine(), [this] { return IsNetworkConnected(); });
    switch (check.Step) {
    case TDownloadFlow::fcReady:
        return true;
    case TDownloadFlow::fcNotice:
        Notice(check.Text);
        return false;
    case TDownloadFlow::fcAskReplace:
        if (FServices->ShowMsgDlg(mkOkCancel, check.Text) != maOk) {
            return false;
        }
        FFlow.ConfirmReplace();
        return true;
    }
    return false;
}

// What follows a download's `result`: the failure dialog's choice, the install button, or the
// stop question. True where the whole flow runs again.
bool Tfrm_Main::RunAgainAfter(std::int32_t result) {
    TDownloadFlow::TNext next = FFlow.AfterDownload(result);
    if (next == TDownloadFlow::fnFailureDialog) {
        FFailed = true;
        next = TDownloadFlow::AfterFailureChoice(FServices->ShowInfoDlg(FFlow.FailureText()));
    } else if (next == TDownloadFlow::fnAskStop) {
        next = TDownloadFlow::AfterStopAnswer(AskStop());
    }
    switch (next) {
    case TDownloadFlow::fnShowInstall:
        FFinished = true;
        ShowCompletion();
        btnInstall->show();
        btnInstall->setFocus(); // Enter installs
        return false;
    case TDownloadFlow::fnBackToStart:
        ResetDownloadState();
        PC->setCurrentWidget(TS1);
        return false;
    case TDownloadFlow::fnRunAgain:
        ResetDownloadState();
        return true;
    case TDownloadFlow::fnOpenBrowser:
        OpenBrowser();
        return false;
    case TDownloadFlow::fnEndProcess:
        TerminateSelf();
        return false;
    default:
        return false;
    }
}

// The package through the web browser; where no browser opens, the user is given its URL and
// the start page.
void Tfrm_Main::OpenBrowser() {
    if (FServices->ShellOpen(FFlow.BrowserUrl())) {
        TerminateSelf();
        return;
    }
    Notice(NoBrowserNoticeLead + FFlow.BrowserUrl());
    ResetDownloadState();
    PC->setCurrentWidget(TS1);
}

std::int32_t Tfrm_Main::RunDownload() {
    FDuties.Started();
    FDesktop->KeepAwake(FDuties.KeepsAwake());
    std::int32_t result = LookUpManifest();
    if (result == DOWNLOAD_COMPLETE) {
        result = FRunner->Run([this](const TDownloadProgressEvent& onProgress) {
            return FFlow.Download(onProgress);
        });
    }
    FBusyTimer->stop();
    if (result == DOWNLOAD_FAILED) {
        Log(FailureDetailsEntry, FFlow.FailureDetails(CORVINA_VERSION));
    }
    return result;
}

// The manifest step, on the worker as the download; the page says it connects meanwhile.
// DOWNLOAD_COMPLETE where the download may follow, else the result that ends it here: failed
// where no manifest may be used, stopped where the user asked for it meanwhile.
std::int32_t Tfrm_Main::LookUpManifest() {
    if (!FSignInOnPage) {
        ShowConnecting();
    }
    TDownloadFlow::TManifestStep step;
    FRunner->Run([this, &step](const TDownloadProgressEvent&) {
        step = FFlow.LookUpManifest();
        return DOWNLOAD_COMPLETE;
    });
    for (const std::string& entry : step.LogEntries) {
        Log(entry.c_str(), {});
    }
    if (!step.MayDownload) {
        return DOWNLOAD_FAILED;
    }
    return FStopRequested ? DOWNLOAD_STOPPED : DOWNLOAD_COMPLETE;
}

// Every line failed while the system says the network is gone: the page says so, nothing keeps
// the machine awake, and the download resumes by itself once the network is back. The close
// glyph and a close request stop it as during a download. False where the user stopped it.
bool Tfrm_Main::WaitForNetwork() {
    FDesktop->KeepAwake(false);
    labSpeed->setText(Text(WaitingForNetworkText));
    QTimer poll; // the network's news come as events too; this bounds the wait for them
    poll.start(NetworkPollMs);
    while (!FStopRequested && !FDuties.MayResume(FDesktop->Network())) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    labSpeed->clear();
    return !FStopRequested;
}

// Every line answered with a web page, or the system says a sign-in portal stands between: the
// page says so and offers the sign-in page (the one a line answered with, else the line's URL,
// which the portal takes over in the browser). The lines are asked again after SignInRetryMs,
// so the download goes on by itself once the user has signed in. The close glyph and a close
// request stop it as in the network wait. False where the user stopped it.
bool Tfrm_Main::WaitForSignIn() {
    FDesktop->KeepAwake(false);
    FSignInUrl = FFlow.SignInPage().empty() ? FFlow.Url() : FFlow.SignInPage();
    labSpeed->setText(Text(WaitingForSignInText));
    labSignIn->show();
    if (!FSignInOnPage) {
        FSignInOnPage = true;
        FSignInOnHand = -1;
    }
    QTimer poll;
    poll.start(NetworkPollMs);
    QElapsedTimer waited;
    waited.start();
    while (!FStopRequested && waited.elapsed() < TDesktopDuties::SignInRetryMs &&
           FDesktop->Network() != nvOffline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return !FStopRequested;
}

void Tfrm_Main::labSignInClick() {
    if (!FServices->ShellOpen(FSignInUrl)) {
        Notice(NoBrowserNoticeLead + FSignInUrl);
    }
}

// The end of a download for the desktop: nothing keeps the machine awake, the task bar shows no
// progress, and a user who looks elsewhere is told how it ended.
void Tfrm_Main::TellDesktopTheEnd(std::int32_t result) {
    const TDesktopDuties::TOutcome outcome =
        result == DOWNLOAD_COMPLETE ? TDesktopDuties::ocComplete
        : result == DOWNLOAD_FAILED ? TDesktopDuties::ocFailed
                                    : TDesktopDuties::ocStopped;
    labSignIn->hide();
    FSignInOnPage = false;
    const TDesktopDuties::TNotice notice = FDuties.Ended(outcome, isActiveWindow());
    FDesktop->KeepAwake(FDuties.KeepsAwake());
    FDesktop->ClearProgress();
    if (notice == TDesktopDuties::ntNone) {
        return;
    }
    const std::string package = std::filesystem::path(FFlow.TargetFile()).filename().string();
    FDesktop->Notify(notice == TDesktopDuties::ntComplete ? DownloadCompleteText
                                                          : DownloadFailedText,
                     package, [this] { BringToFront(); });
    QApplication::alert(this);
}

void Tfrm_Main::BringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

// The finished page tells the package's size and how long the download took, instead of the
// last speed sample.
void Tfrm_Main::ShowCompletion() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(FFlow.TargetFile(), ec);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - FStartedAt);
    labSpeed->setText(Text(CompletedPattern)
                          .arg(QString::fromStdString(
                                   FormatSize(ec ? FPosition : static_cast<std::int64_t>(size))),
                               QString::fromStdString(FormatRemainingTime(took.count()))));
}

bool Tfrm_Main::AskStop() {
    return FServices->ShowMsgDlg(mkOkCancel, CloseQuestion) == maOk;
}

bool Tfrm_Main::Downloading() const {
    return FRunner->Running() || FDuties.Waiting();
}

// A close request from the window system (a keyboard shortcut, the taskbar) during a download
// asks the stop question; the download goes on meanwhile, however long the question stays open,
// and only its end waits for the answer. With no download running the window closes and the
// program ends as usual.
void Tfrm_Main::closeEvent(QCloseEvent* event) {
    if (!Downloading()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (FAskingToClose || FCloseAfterStop) {
        return;
    }
    FAskingToClose = true;
    FDuties.Asking(); // the machine may sleep while the question waits
    FDesktop->KeepAwake(FDuties.KeepsAwake());
    if (AskStop()) {
        FStopRequested = true;
        FCloseAfterStop = true;
    }
    FDuties.Answered();
    FDesktop->KeepAwake(FDuties.KeepsAwake());
    FAskingToClose = false;
}

// Runs on the window's thread while the worker waits; the window's event loop runs between
// reports, so nothing here needs to pump events.
void Tfrm_Main::DownloadProgress(const THttpDownloadInfo& info, bool& cancel) {
    switch (info.Status) {
    case dsBegin:
    case dsEnd:
        break;
    case dsProgress:
        if (!info.Message.empty()) {
            Log(NoticeEntry, info.Message);
        }
        if (!LeaveSignInWait(info.Position)) {
            cancel = FStopRequested;
            break;
        }
        if (info.Total > 0) {
            SetProgressPosition(info.Position);
            SetProgressTotal(info.Total);
        } else if (info.Position > 0) {
            ShowReceived(info.Position);
        } else {
            ShowConnecting();
        }
        ShowSpeed(info);
        if (FDuties.Progress(info.Position, static_cast<std::int64_t>(platform::TickCount())) &&
            info.Total > 0) {
            FDesktop->ShowProgress(static_cast<double>(info.Position) /
                                   static_cast<double>(info.Total));
        }
        FDesktop->KeepAwake(FDuties.KeepsAwake());
        cancel = FStopRequested;
        break;
    case dsFail:
        Log(FailEntry, info.Message);
        break;
    case dsError:
        Log(ErrorEntry, info.Message);
        break;
    }
}

// The sign-in wait stays on the page while the lines asked again send nothing; true once it is
// not there (any more).
bool Tfrm_Main::LeaveSignInWait(std::int64_t position) {
    if (!FSignInOnPage) {
        return true;
    }
    if (FSignInOnHand < 0) {
        FSignInOnHand = position;
    }
    if (position <= FSignInOnHand) {
        return false;
    }
    FSignInOnPage = false;
    labSignIn->hide();
    return true;
}

// Speed and remaining time, only where the server told the package's length and once a speed has
// been measured (the first reports carry none).
void Tfrm_Main::ShowSpeed(const THttpDownloadInfo& info) {
    if (info.Speed <= 0) {
        labSpeed->clear();
        return;
    }
    const QString speed = QString::fromStdString(info.SpeedText);
    if (info.Total <= 0) {
        labSpeed->setText(Text(SpeedPattern).arg(speed)); // no length: nothing to estimate
        return;
    }
    labSpeed->setText(
        Text(SpeedRemainingPattern).arg(speed, QString::fromStdString(info.RemainingText)));
}

// Without a length there is no percentage: the label tells the bytes received, and a short
// piece of the bar runs along its track.
void Tfrm_Main::ShowReceived(std::int64_t position) {
    FPosition = position;
    labProcess->setText(Text(ReceivedPattern).arg(QString::fromStdString(FormatSize(position))));
    labProcess->adjustSize();
    if (!FBusyTimer->isActive()) {
        FBusyStep = 0;
        FBusyTimer->start();
        Panel1->SetValue(TProgressPanel::Busy);
        StepBusyBar();
    }
}

// Neither a length nor a byte yet: the lines are being asked; the bar runs as for a download
// of unknown length.
void Tfrm_Main::ShowConnecting() {
    ShowReceived(0);
    labProcess->setText(Text(ConnectingText));
    labProcess->adjustSize();
}

void Tfrm_Main::StepBusyBar() {
    const int track = imgProcessOuter->width();
    const int piece = track / 4;
    const int cycle = track + piece;
    const int head = (FBusyStep++ * BusyStepPixels) % cycle; // the piece's right end
    const int left = std::max(0, head - piece);
    const int right = std::min(track, head);
    imgProcessInner->setGeometry(imgProcessOuter->x() + left, imgProcessInner->y(),
                                 std::max(0, right - left), imgProcessInner->height());
}

void Tfrm_Main::SetProgressPosition(std::int64_t value) {
    FPosition = value;
    RefreshProgress();
}

void Tfrm_Main::SetProgressTotal(std::int64_t value) {
    if (value != 0) {
        FTotal = value;
    }
    RefreshProgress();
}

void Tfrm_Main::RefreshProgress() {
    long double ratio = static_cast<long double>(FPosition) / FTotal * 100;
    long long percent = std::llround(ratio); // halves away from zero
    labProcess->setText(Text(PercentPattern).arg(percent));
    labProcess->adjustSize();
    long long track = imgProcessOuter->width();
    // The bar never leaves its track; the label still tells the true percentage.
    long long width = std::clamp(percent * track / 100, 0LL, track);
    FBusyTimer->stop();
    imgProcessInner->setGeometry(imgProcessOuter->x(), imgProcessInner->y(),
                                 static_cast<int>(width), imgProcessInner->height());
    Panel1->SetValue(static_cast<int>(std::clamp(percent, 0LL, 100LL)));
}

// Where nothing can minimise the window (no window manager), the window and its shadow stay.
void Tfrm_Main::btnSmallClick() {
    if (platform::gui::CanMinimizeWindows()) {
        showMinimized();
    }
}

void Tfrm_Main::btnCloseClick() {
    if (PC->currentWidget() != TS3 || FFailed || FFinished) {
        TerminateSelf();
        return;
    }
    FStopRequested = true;
}

void Tfrm_Main::imgTopMouseDown(const QPoint& globalPos, Qt::MouseButton button) {
    platform::gui::StartWindowMove(windowHandle(), globalPos, button);
}

void Tfrm_Main::labCustomClick() {
    if (edtDir == nullptr) {
        CreateFolderPage();
    }
    PC->setCurrentWidget(TS2);
}

void Tfrm_Main::labBackClick() {
    PC->setCurrentWidget(TS1);
}

void Tfrm_Main::TS2Show() {
    edtDir->setText(QString::fromStdString(FSaveDir));
}

void Tfrm_Main::edtDirExit() {
    FSaveDir = edtDir->text().toStdString();
}

void Tfrm_Main::btnDirClick() {
    std::string folder = FServices->BrowseForFolder(this, ChooseFolderTitle);
    if (folder.empty()) {
        return;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    edtDir->setText(QString::fromStdString(folder));
    FSaveDir = edtDir->text().toStdString();
}

void Tfrm_Main::btnDownloadNowClick() {
    StartDownload();
}

void Tfrm_Main::btnDownloadClick() {
    StartDownload();
}

void Tfrm_Main::btnInstallClick() {
    // Downloaded code is opened only when it is the published package, the one its manifest
    // describes. A package that differs is removed, and the user starts over from the first page.
    const std::string& target = FFlow.TargetFile();
    if (!FileHasSha256(target, FFlow.PackageDigests()) ||
        !FileHasManifestPieces(target, FFlow.PackagePieces().get())) {
        Log(PackageCheckFailedEntry, target);
        std::error_code ec;
        std::filesystem::remove(target, ec);
        Notice(PackageCheckFailedNotice);
        btnInstall->hide();
        ResetDownloadState();
        PC->setCurrentWidget(TS1);
        return;
    }
    if (!FServices->ShellOpen(target)) {
        Notice(OpenFailedNotice);
        ShowPackageFolder();
        return;
    }
    TerminateSelf();
}

// Where the package cannot be opened, the user is shown where it is: its folder opens, or
// failing that, a notice names its full path.
void Tfrm_Main::ShowPackageFolder() {
    const std::string& target = FFlow.TargetFile();
    if (!FServices->ShellOpen(std::filesystem::path(target).parent_path().string())) {
        Notice(PackageSavedNoticeLead + target);
    }
}

} // namespace corvina
