#include "forms/f_Info.h"

#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "decoration/f_ShadowFrame.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/WindowMove.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <memory>

namespace corvina {

namespace {

constexpr int DialogWidth = 413;
constexpr int DialogHeight = 161;
constexpr int DialogLeft = 482;
constexpr int DialogTop = 281;
constexpr int TitleHeight = 35;
constexpr int BottomBarHeight = 41;

const QColor BottomBarColor(240, 243, 247);

} // namespace

TInfoChoice ShowInfoDlg() {
    auto dialog = std::make_unique<Tfrm_Info>();
    dialog->exec();
    return dialog->Choice();
}

Tfrm_Info::Tfrm_Info(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    artwork::InitResources();
    setWindowTitle(QStringLiteral("提示信息"));
    setWindowModality(Qt::ApplicationModal);
    setFont(WindowFont(12));
    FillBackground(this, Qt::white);
    setFixedSize(DialogWidth, DialogHeight);
    move(platform::gui::FitOnScreen(QRect(QPoint(DialogLeft, DialogTop), size())));
    CreateControls();
    FormCreate();
}

Tfrm_Info::~Tfrm_Info() = default;

void Tfrm_Info::FormCreate() {
    // Owned by the form: freed with it.
    FShadow = new TFormShadow(this);
    FShadow->SetOwnerForm(this);
}

void Tfrm_Info::CreateControls() {
    pnl_Titile = new TPicture(this);
    pnl_Titile->setObjectName(QStringLiteral("pnl_Titile"));
    pnl_Titile->setGeometry(0, 0, DialogWidth, TitleHeight);
    pnl_Titile->SetPicture(artwork::Load(artwork::InfoTitleBar));
    connect(pnl_Titile, &TPicture::MouseDown, this,
            [this](Qt::MouseButton button, QPoint globalPos) {
                pnl_TitileMouseDown(globalPos, button);
            });

    lblSysTitle = new QLabel(QStringLiteral("提示信息"), pnl_Titile);
    lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
    lblSysTitle->setGeometry(17, 7, 60, 19);
    lblSysTitle->setFont(WindowFont(15, true));
    lblSysTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Presses on the title text drag the dialog like the band around it.
    lblSysTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    brelPnlTopRight = new QWidget(pnl_Titile);
    brelPnlTopRight->setObjectName(QStringLiteral("brelPnlTopRight"));
    brelPnlTopRight->setGeometry(DialogWidth - 100, 0, 100, TitleHeight);
    brelPnlTopRight->setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlMinClose = new QWidget(pnl_Titile);
    pnlMinClose->setObjectName(QStringLiteral("pnlMinClose"));
    pnlMinClose->setGeometry(332, 0, 81, 27);
    btnClose = new TPNGImageButtonEx(pnlMinClose);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->LoadPng(TPngFace::Img, QString::fromLatin1(artwork::CloseNormal));
    btnClose->LoadPng(TPngFace::Over, QString::fromLatin1(artwork::CloseHover));
    btnClose->setGeometry(81 - 30, 0, 30, 27);
    btnClose->setCursor(Qt::PointingHandCursor);
    connect(btnClose, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnCloseClick(); });

    Image1 = new TPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(13, 49, 60, 54);
    Image1->SetPicture(artwork::Load(artwork::InfoSign));

    Label1 =
        new QLabel(QStringLiteral("在线下载异常，您可以选择重新下载或直接下载安装包安装"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(75, 53, 329, 43);
    Label1->setFont(WindowFont(16));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnl_bottom = new QWidget(this);
    pnl_bottom->setObjectName(QStringLiteral("pnl_bottom"));
    pnl_bottom->setGeometry(0, DialogHeight - BottomBarHeight, DialogWidth, BottomBarHeight);
    FillBackground(pnl_bottom, BottomBarColor);

    btnUseIE = new TPNGImageButton(pnl_bottom);
    btnUseIE->setObjectName(QStringLiteral("btnUseIE"));
    btnUseIE->LoadPng(TPngFace::Img, QString::fromLatin1(artwork::UseIeNormal));
    btnUseIE->LoadPng(TPngFace::Over, QString::fromLatin1(artwork::UseIeHover));
    btnUseIE->setGeometry(19, 15, 105, 17);
    btnUseIE->setCursor(Qt::PointingHandCursor);
    connect(btnUseIE, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnUseIEClick(); });

    btnReLoad = new TPNGImageButton(pnl_bottom);
    btnReLoad->setObjectName(QStringLiteral("btnReLoad"));
    btnReLoad->LoadPng(TPngFace::Img, QString::fromLatin1(artwork::ReloadNormal));
    btnReLoad->LoadPng(TPngFace::Over, QString::fromLatin1(artwork::ReloadHover));
    btnReLoad->LoadPng(TPngFace::Down, QString::fromLatin1(artwork::ReloadPressed));
    btnReLoad->setGeometry(331, 8, 66, 27);
    btnReLoad->setCursor(Qt::PointingHandCursor);
    connect(btnReLoad, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnReLoadClick(); });
}

void Tfrm_Info::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void Tfrm_Info::FormShow() {
    FShadow->SetActive(true);
}

// Esc does not close this dialog: the user answers with one of its three controls.
void Tfrm_Info::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Tfrm_Info::Choose(TInfoChoice choice) {
    FChoice = choice;
    close();
}

void Tfrm_Info::pnl_TitileMouseDown(const QPoint& globalPos, Qt::MouseButton button) {
    platform::gui::StartWindowMove(windowHandle(), globalPos, button);
}

} // namespace corvina
