/*
 * Builds the failure dialog, shows it modally and returns what the user chose. ShowInfoDlg
 * constructs the form, whose constructor sets up the window, then the controls, then the shadow;
 * exec shows it, and showing it turns the shadow on. Choose stores an answer in FChoice and closes
 * the form, which ends exec and lets ShowInfoDlg read the answer.
 */
#include "forms/f_Info.h"

#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "decoration/f_ShadowFrame.h"
#include "forms/FormBuilders.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"
#include "forms/WindowTexts.h"
#include "platform/gui/MainWindow.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/WindowMove.h"

#include <QKeyEvent>
#include <QLabel>
#include <memory>

namespace corvina {

namespace {

// The layout is fixed, in pixels: the title bar takes rows 0 to 34 and the bottom bar starts at
// 161 - 41 = 120, which leaves 85 rows for the sign and the text.
constexpr int DialogWidth = 413;
constexpr int DialogHeight = 161;
constexpr int DialogLeft = 482;
constexpr int DialogTop = 281;
constexpr int TitleHeight = 35;
constexpr int BottomBarHeight = 41;

const QColor BottomBarColor(240, 243, 247);

// The artwork of an image button's normal, hover and pressed (or no pressed) faces.
struct TButtonFaces {
    const char* Normal;
    const char* Hover;
    const char* Pressed;
};

// The parent owns the button and deletes it. A null Pressed face is simply not loaded, while
// Normal and Hover must be given.
TPNGImageButton* MakeImageButton(QWidget* parent, const char* name, const QRect& geometry,
                                 const TButtonFaces& faces) {
    auto* button = new TPNGImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->LoadPng(TPngFace::Img, QString::fromLatin1(faces.Normal));
    button->LoadPng(TPngFace::Over, QString::fromLatin1(faces.Hover));
    if (faces.Pressed != nullptr) {
        button->LoadPng(TPngFace::Down, QString::fromLatin1(faces.Pressed));
    }
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TInfoChoice ShowInfoDlg(const char* text) {
    auto dialog = std::make_unique<Tfrm_Info>(nullptr, text);
    // Where the program cannot place its windows itself, the position set in the constructor
    // cannot be relied on, so the dialog is tied to the main window instead.
    if (!platform::gui::CanPlaceTopLevelWindows()) {
        dialog->winId(); // the native window, to be tied to the main window before it shows
        platform::gui::AttachToMainWindow(dialog->windowHandle());
    }
    dialog->exec();
    // The answer comes from the form, not from exec's result, and is copied out before the
    // unique_ptr frees the dialog.
    return dialog->Choice();
}

Tfrm_Info::Tfrm_Info(QWidget* parent, const char* text)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Comes before CreateControls, which loads its pictures from the artwork.
    decoration::InitArtwork();
    setWindowTitle(QString::fromUtf8(NoticeTitle));
    setWindowModality(Qt::ApplicationModal);
    setFont(WindowFont(12));
    FillBackground(this, Qt::white);
    // The size is set before the move because the rectangle to place is made from size(): 413 by
    // 161 at (482, 281).
    setFixedSize(DialogWidth, DialogHeight);
    move(platform::gui::PlaceOnMainWindowScreen(QRect(QPoint(DialogLeft, DialogTop), size())));
    CreateControls(text);
    FormCreate();
}

Tfrm_Info::~Tfrm_Info() = default;

void Tfrm_Info::FormCreate() {
    // Owned by the form: freed with it.
    FShadow = new TFormShadow(this);
    FShadow->SetOwnerForm(this);
}

void Tfrm_Info::CreateControls(const char* text) {
    pnl_Titile =
        MakePicture(this, "pnl_Titile", {0, 0, DialogWidth, TitleHeight}, decoration::InfoTitleBar);
    connect(pnl_Titile, &TPicture::MouseDown, this,
            [this](Qt::MouseButton button, QPoint globalPos) {
                pnl_TitileMouseDown(globalPos, button);
            });
    lblSysTitle = MakeTitleText(pnl_Titile, "lblSysTitle", NoticeTitle, {17, 7, 60, 19}, true);
    // This panel covers the title bar's right end, from x = 313 to the edge.
    brelPnlTopRight =
        MakePanel(pnl_Titile, "brelPnlTopRight", {DialogWidth - 100, 0, 100, TitleHeight});
    // Lets presses fall through to the title bar beneath, so the window can be dragged by this
    // part too.
    brelPnlTopRight->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Made after brelPnlTopRight, so it lies above it and the close glyph still gets the mouse.
    // 332 + 81 = 413 puts it flush with the right edge.
    pnlMinClose = MakePanel(pnl_Titile, "pnlMinClose", {332, 0, 81, 27});
    btnClose =
        MakeTitleGlyph(pnlMinClose, "btnClose", decoration::CloseNormal, decoration::CloseHover);
    connect(btnClose, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnCloseClick(); });

    Image1 = MakePicture(this, "Image1", {13, 49, 60, 54}, decoration::InfoSign);
    Label1 = MakeLabel(this, "Label1", text, {75, 53, 329, 43}, 16);
    // Long texts wrap within the label's 329 by 43 pixels; the dialog does not grow, so what
    // exceeds that is cut off.
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnl_bottom = MakePanel(this, "pnl_bottom",
                           {0, DialogHeight - BottomBarHeight, DialogWidth, BottomBarHeight},
                           BottomBarColor);
    // The link has no pressed face, hence the null.
    btnUseIE = MakeImageButton(pnl_bottom, "btnUseIE", {19, 15, 105, 17},
                               {decoration::UseIeNormal, decoration::UseIeHover, nullptr});
    connect(btnUseIE, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnUseIEClick(); });
    btnReLoad = MakeImageButton(
        pnl_bottom, "btnReLoad", {331, 8, 66, 27},
        {decoration::ReloadNormal, decoration::ReloadHover, decoration::ReloadPressed});
    connect(btnReLoad, &TPNGImageButton::OnClick, this,
            [this](TPNGImageButton*) { btnReLoadClick(); });
    // Tab walks the close glyph, the link and the button as they read; Enter downloads again.
    btnUseIE->setAccessibleName(QString::fromUtf8(BrowserButtonName));
    btnReLoad->setAccessibleName(QString::fromUtf8(RetryButtonName));
    btnReLoad->setFocus();
}

// Runs on each showing. The shadow already exists by then, since the constructor made it.
void Tfrm_Info::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void Tfrm_Info::FormShow() {
    FShadow->SetActive(true);
}

// Esc does not close this dialog: the user answers with one of its three controls.
void Tfrm_Info::keyPressEvent(QKeyEvent* e) {
    // QDialog's own handler would reject the dialog here, ending exec without an answer passing
    // through Choose. Accepting the event also keeps it from travelling further.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The answer is stored before close, because closing ends exec and ShowInfoDlg reads the choice
// next.
void Tfrm_Info::Choose(TInfoChoice choice) {
    FChoice = choice;
    close();
}

// The button is passed along because the picture reports presses of any mouse button, not just the
// left. The native window exists by now, as a press can only reach a shown dialog.
void Tfrm_Info::pnl_TitileMouseDown(const QPoint& globalPos, Qt::MouseButton button) {
    platform::gui::StartWindowMove(windowHandle(), globalPos, button);
}

} // namespace corvina
