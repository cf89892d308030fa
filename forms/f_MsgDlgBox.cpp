#include "forms/f_MsgDlgBox.h"

#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "decoration/f_ShadowFrame.h"
#include "forms/DialogText.h"
#include "forms/FormBuilders.h"
#include "forms/ModalSpeedButton.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"
#include "forms/WindowTexts.h"
#include "platform/Text.h"
#include "platform/gui/MainWindow.h"
#include "platform/gui/TopLevelPlacement.h"
#include "platform/gui/WindowMove.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <vector>

namespace corvina {

namespace {

// Layout of the dialog, in pixels.
constexpr int StartWidth = 300;
constexpr int WideWidth = 500;
constexpr int TitleHeight = 35;
constexpr int MsgPanelDesignHeight = 102;
constexpr int MsgPanelFreeBottom = 80; // the message label may reach this far down unaided
// Exactly the button height with equal space above and below: 8 + 30 + 8 = 46.
constexpr int ButtonBarHeight = 46;
constexpr int DetailHeight = 150;
// The remind row fills the bottom of the message panel, starting at 102 - 24 = 78 in the
// unstretched panel. The label ends at 70 at the latest there, because 10 pixels are added below
// it before the limit of 80 is tested, so the two do not overlap.
constexpr int RemindRowHeight = 24;
// Clears the icon, whose right edge is at 11 + 48 = 59, by 8 pixels.
constexpr int LabelLeft = 67;
constexpr int LabelTop = 14;
constexpr int LabelRightGap = 20;
constexpr int LineHeight = 20;
constexpr int ButtonTop = 8;
constexpr int ButtonWidth = 67;
constexpr int DetailButtonWidth = 80;
constexpr int ButtonHeight = 30;
constexpr int ButtonGap = 8;
constexpr int ButtonRightGap = 16; // from the window's right edge to the rightmost button
constexpr int ButtonLeftMin = 14;  // the bar's right margin, kept on the left as well
constexpr int CloseCrossSize = 26;
constexpr int CloseCrossRightGap = 3;
constexpr int CloseCrossTop = 4;

const QRect IconPlace(11, 4, 48, 48);
// A kind above the named ones: no icon, no buttons, the form's own title.
constexpr int BareKind = 7;

const QColor WindowColor(142, 142, 142);
const QColor ButtonBarColor(240, 243, 247);

// The title of a dialog of `kind`; the kinds above mkYesNo2 keep the form's own title.
const char* TitleOfKind(int kind) {
    switch (kind) {
    case mkNotice:
        return NoticeTitle;
    case mkError:
        return ErrorTitle;
    case mkWarning:
        return WarningTitle;
    case mkOkCancel:
    case mkYesNoCancel:
    case mkYesNo:
    case mkYesNo2:
        return ConfirmTitle;
    default:
        return PlainTitle;
    }
}

// The button starts explicitly hidden because PlaceButtons picks its row by isHidden(). The x
// position of 0 is provisional; PlaceButtons sets the real one.
TModalSpeedButton* NewButton(QWidget* parent, const char* name, int width) {
    auto* button = new TModalSpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(0, ButtonTop, width, ButtonHeight);
    button->hide();
    return button;
}

// Lines the label needs when wrapped at `width`, breaking where the label breaks, so that a
// text that breaks at word boundaries keeps its last line.
int WrappedLineCount(const QString& text, const QFont& font, int width) {
    // Lays the text out without drawing it. Each line must get its width before the next is
    // created, because the next one starts where the previous one ended; an invalid line means the
    // text is used up.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The dialog lives for one question and is destroyed on return, so the answer is taken from it
// while it still exists.
TMsgAnswer ShowMsgDlg(TMsgKind kind, const std::string& msg, const std::string& detail,
                      bool remindChecked, const std::string& remindText) {
    auto dialog = std::make_unique<Tfrm_MsgDlg>();
    // Where top-level windows cannot be placed, the dialog is tied to the main window instead of
    // relying on the move in ApplyKind. windowHandle() is null until a native window exists, so
    // winId() has to come first.
    if (!platform::gui::CanPlaceTopLevelWindows()) {
        dialog->winId(); // the native window, to be tied to the main window before it shows
        platform::gui::AttachToMainWindow(dialog->windowHandle());
    }
    dialog->Prepare(kind, msg, detail, remindChecked, remindText);
    return dialog->Answer(dialog->exec());
}

// The font is set before the children are made so that they can inherit it. The controls must
// exist before FormCreate resizes the window, because resizeEvent goes through ArrangeControls,
// which dereferences nearly all of them.
Tfrm_MsgDlg::Tfrm_MsgDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    decoration::InitArtwork();
    setFont(WindowFont(12));
    setWindowTitle(QString::fromUtf8(TitleOfKind(BareKind)));
    setModal(true);
    FillBackground(this, WindowColor);
    CreateControls();
    FormCreate();
}

Tfrm_MsgDlg::~Tfrm_MsgDlg() = default;

void Tfrm_MsgDlg::FormCreate() {
    // Gives a height of 35 + 102 + 46 = 183 until Prepare measures a real message.
    FMsgPanelHeight = MsgPanelDesignHeight;
    resize(StartWidth, TitleHeight + MsgPanelDesignHeight + ButtonBarHeight);
    // Owned by the form: freed with it.
    FShadow = new TFormShadow(this);
    FShadow->SetOwnerForm(this);
}

// The controls are placed by ArrangeControls once the dialog knows its size.
void Tfrm_MsgDlg::CreateControls() {
    img1 = MakePicture(this, "img1", {}, decoration::MsgFrame);
    pnl_body = MakePanel(this, "pnl_body", {}, Qt::white);
    CreateTitle();
    CreateMessagePanel();
    CreateDetailPanel();
    CreateButtonBar();
    // The calls form a chain: each one starts from the control the previous one ended with. A new
    // control has to be linked in between two neighbours, or the order breaks at that point.
    // Hidden controls are skipped by Tab.
    setTabOrder(Image2, cbxRemind); // the close cross first: Tab follows the reading order
    setTabOrder(cbxRemind, moInfo);
    setTabOrder(moInfo, sBtnLeft);
    setTabOrder(sBtnLeft, sBtnCenter);
    setTabOrder(sBtnCenter, sBtnRight);
    setTabOrder(sBtnRight, sBtnDetail);
}

// The title band drags the dialog; the title text lets presses through to it.
void Tfrm_MsgDlg::CreateTitle() {
    pnl_title = MakePanel(pnl_body, "pnl_title", {});
    Image1 = MakePicture(pnl_title, "Image1", {}, decoration::MsgTitle);
    connect(Image1, &TPicture::MouseDown, this, [this](Qt::MouseButton button, QPoint globalPos) {
        Image1MouseDown(globalPos, button);
    });
    lblSysTitle =
        MakeTitleText(pnl_title, "lblSysTitle", TitleOfKind(BareKind), {22, 7, 0, 0}, false);
    Image2 =
        MakeTitleGlyph(pnl_title, "Image2", decoration::MsgCloseNormal, decoration::MsgCloseHover);
    connect(Image2, &TPNGImageButton::OnClick, this, &Tfrm_MsgDlg::Image2Click);
}

void Tfrm_MsgDlg::CreateMessagePanel() {
    pnlMsg = MakePanel(pnl_body, "pnlMsg", {}, Qt::white);
    imgInfo = MakePicture(pnlMsg, "imgInfo", IconPlace, decoration::MsgIconInfo);
    imgError = MakePicture(pnlMsg, "imgError", IconPlace, decoration::MsgIconError);
    imgWarn = MakePicture(pnlMsg, "imgWarn", IconPlace, decoration::MsgIconWarning);
    imgConfirm = MakePicture(pnlMsg, "imgConfirm", IconPlace, decoration::MsgIconConfirm);
    // The four icons share one place, so at most one may be visible; ApplyKind shows the one that
    // fits the kind.
    for (TPicture* icon : {imgInfo, imgError, imgWarn, imgConfirm}) {
        icon->hide();
    }
    lblMsg = MakeLabel(pnlMsg, "lblMsg", "", {LabelLeft, LabelTop, 0, LineHeight}, 15);
    // Plain text keeps markup characters in a message literal, and it matches the width
    // measurement in AdjustMessageSize, which counts the characters as they stand.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMsg->setWordWrap(false);

    pnlRemind = MakePanel(pnlMsg, "pnlRemind", {}, Qt::white);
    cbxRemind = new QCheckBox(pnlRemind);
    cbxRemind->setObjectName(QStringLiteral("cbxRemind"));
    cbxRemind->setGeometry(56, 0, 17, 17);
    FillBackground(cbxRemind, Qt::white);
    lblRemind = new QLabel(pnlRemind);
    lblRemind->setObjectName(QStringLiteral("lblRemind"));
    lblRemind->setTextFormat(Qt::PlainText);
    lblRemind->move(72, 0);
    // Stays hidden unless Prepare gets a remind text. The box is then unticked, so the click
    // handlers give the codes without a tick.
    pnlRemind->hide();
}

void Tfrm_MsgDlg::CreateDetailPanel() {
    pnlDetail = new QFrame(pnl_body);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    // A lowered outer and a raised inner bevel: an etched two-pixel edge.
    pnlDetail->setFrameStyle(QFrame::Box | QFrame::Sunken);
    pnlDetail->setLineWidth(1);
    pnlDetail->setMidLineWidth(0);
    Panel3 = new QLabel(QString::fromUtf8(DetailCaption), pnlDetail);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FillBackground(Panel3, Qt::white);
    moInfo = new QTextEdit(pnlDetail);
    moInfo->setObjectName(QStringLiteral("moInfo"));
    moInfo->setReadOnly(true);
    moInfo->setAcceptRichText(false);
    moInfo->setFrameShape(QFrame::NoFrame);
    moInfo->setLineWrapMode(QTextEdit::NoWrap);
    moInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    moInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FillBackground(moInfo->viewport(), Qt::white);
    pnlDetail->hide();
}

void Tfrm_MsgDlg::CreateButtonBar() {
    pnlButton = MakePanel(pnl_body, "pnlButton", {}, ButtonBarColor);
    Image3 = MakePicture(pnlButton, "Image3", {}, decoration::MsgButtonBar);
    sBtnLeft = NewButton(pnlButton, "sBtnLeft", ButtonWidth);
    sBtnCenter = NewButton(pnlButton, "sBtnCenter", ButtonWidth);
    sBtnRight = NewButton(pnlButton, "sBtnRight", ButtonWidth);
    sBtnDetail = NewButton(pnlButton, "sBtnDetail", DetailButtonWidth);
    // Until a kind places them, the buttons sit right-aligned as for a single button.
    sBtnLeft->move(StartWidth - ButtonWidth - ButtonRightGap, ButtonTop);
    connect(sBtnLeft, &TModalSpeedButton::clicked, this, &Tfrm_MsgDlg::sBtnLeftClick);
    connect(sBtnCenter, &TModalSpeedButton::clicked, this, &Tfrm_MsgDlg::sBtnCenterClick);
    connect(sBtnRight, &TModalSpeedButton::clicked, this, &Tfrm_MsgDlg::sBtnRightClick);
    connect(sBtnDetail, &TModalSpeedButton::clicked, this, &Tfrm_MsgDlg::sBtnDetailClick);
}

// Call this once per dialog, before exec(). Buttons, icons and the remind row are shown here or in
// ApplyKind but not hidden again, so a second call with another kind would leave the first kind's
// controls in view. When the remind text is blank, remindChecked has no effect.
void Tfrm_MsgDlg::Prepare(TMsgKind kind, const std::string& msg, const std::string& detail,
                          bool remindChecked, const std::string& remindText) {
    FKind = kind;
    // The two trailing spaces are measured with the text, which leaves the label slightly wider
    // than its words.
    lblMsg->setText(QString::fromStdString(msg) + QStringLiteral("  "));
    FHasDetail = !platform::IsBlankText(detail);
    moInfo->clear();
    if (FHasDetail) {
        moInfo->setPlainText(WithUnixLineEnds(QString::fromStdString(detail)));
    }
    if (!platform::IsBlankText(remindText)) {
        pnlRemind->show();
        cbxRemind->setChecked(remindChecked);
        lblRemind->setText(QString::fromStdString(remindText));
        lblRemind->adjustSize();
    }
    ApplyKind();
}

// MrOk comes from the three answer buttons, which set FResultCode first, so maNone is not returned
// after a click. Any other result is a cancel, including the 0 QDialog gives when the window is
// closed from outside. Kinds up to mkWarning have one button and report maOk whether or not the
// remind box is ticked.
TMsgAnswer Tfrm_MsgDlg::Answer(int modalResult) const {
    if (modalResult != MrOk) {
        return maCancel;
    }
    return FKind <= mkWarning ? maOk : FResultCode;
}

void Tfrm_MsgDlg::ApplyKind() {
    AdjustMessageSize();
    switch (FKind) {
    case mkNotice:
    case mkError:
    case mkWarning: {
        sBtnLeft->SetCaption(QString::fromUtf8(OkButton));
        sBtnLeft->show();
        TPicture* icons[] = {imgInfo, imgError, imgWarn};
        icons[FKind]->show();
        break;
    }
    case mkOkCancel:
        sBtnLeft->SetCaption(QString::fromUtf8(OkButton));
        sBtnRight->SetCaption(QString::fromUtf8(CancelButton));
        sBtnLeft->show();
        sBtnRight->show();
        imgConfirm->show();
        break;
    case mkYesNoCancel:
        sBtnLeft->SetCaption(QString::fromUtf8(YesButton));
        sBtnCenter->SetCaption(QString::fromUtf8(NoButton));
        sBtnRight->SetCaption(QString::fromUtf8(CancelButton));
        sBtnLeft->show();
        sBtnCenter->show();
        sBtnRight->show();
        imgConfirm->show();
        break;
    case mkYesNo:
    case mkYesNo2:
        sBtnLeft->SetCaption(QString::fromUtf8(YesButton));
        sBtnRight->SetCaption(QString::fromUtf8(NoButton));
        sBtnLeft->show();
        sBtnRight->show();
        imgConfirm->show();
        break;
    default:
        break;
    }
    lblSysTitle->setText(QString::fromUtf8(TitleOfKind(FKind)));
    lblSysTitle->adjustSize();
    setWindowTitle(lblSysTitle->text());
    sBtnDetail->setVisible(FHasDetail);
    if (FHasDetail) {
        sBtnDetail->SetCaption(QString::fromUtf8(ShowDetailButton));
    }
    PlaceButtons();
    AdjustHeight();
    if (!sBtnLeft->isHidden()) {
        sBtnLeft->setFocus(); // the default button: Enter answers with it
    }

    move(platform::gui::CentreOnMainWindowScreen(size()));
}

// Buttons are right-aligned in the bar, 8 pixels apart, the detail button left of them all. The
// window grows when the row would not fit with the bar's right margin on the left as well.
void Tfrm_MsgDlg::PlaceButtons() {
    std::vector<TModalSpeedButton*> row;
    // isHidden() tells whether a button was hidden explicitly. isVisible() would be false for all
    // of them here, as the dialog itself is not on screen yet.
    for (TModalSpeedButton* button : {sBtnLeft, sBtnCenter, sBtnRight}) {
        if (!button->isHidden()) {
            row.push_back(button);
        }
    }
    if (row.empty()) {
        // No buttons of a kind: sBtnLeft keeps its resting place for the detail button to follow.
        row.push_back(sBtnLeft);
    }
    if (!sBtnDetail->isHidden()) {
        row.insert(row.begin(), sBtnDetail);
    }
    int rowWidth = ButtonGap * static_cast<int>(row.size() - 1);
    for (const TModalSpeedButton* button : row) {
        rowWidth += button->width();
    }
    // In bar coordinates the row ends at width - 16 and must start at 14 or later.
    const int needed = ButtonLeftMin + rowWidth + ButtonRightGap;
    // Three answer buttons and the detail button take 80 + 3 * 67 + 3 * 8 = 305 pixels and need 14
    // + 305 + 16 = 335, so a 300-pixel window grows to 335. Without the detail button 247 is
    // enough and the width stays.
    if (width() < needed) {
        resize(needed, height());
    }
    int right = width() - ButtonRightGap;
    // Walks from the rightmost button to the left. In a 300-pixel window the first one starts at
    // 284 - 67 = 217 and the next at 209 - 67 = 142.
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
        (*it)->move(right - (*it)->width(), ButtonTop);
        right -= (*it)->width() + ButtonGap;
    }
}

// Chooses among three widths by the text's length on one line. Up to 213 pixels the window stays
// at 300; up to 413 it grows with the text, so 350 gives 67 + 350 + 20 = 437; beyond that it is
// 500 and the label wraps at 413.
void Tfrm_MsgDlg::AdjustMessageSize() {
    lblMsg->setWordWrap(false);
    const QString text = lblMsg->text();
    const int w = QFontMetrics(lblMsg->font()).horizontalAdvance(text);
    int formWidth = StartWidth;
    int labelWidth = w;
    int labelHeight = LineHeight;
    const int wrapWidth = WideWidth - LabelLeft - LabelRightGap;
    if (w > StartWidth - LabelLeft - LabelRightGap && w <= wrapWidth) {
        formWidth = LabelLeft + w + LabelRightGap;
    } else if (w > wrapWidth) {
        formWidth = WideWidth;
        lblMsg->setWordWrap(true);
        labelWidth = wrapWidth;
        // Rounds up: a 900-pixel text needs (900 + 412) / 413 = 3 lines. Word breaks can leave
        // lines partly empty and need more, so the larger of this and the laid-out count is used.
        const int byWidth = (w + wrapWidth - 1) / wrapWidth;
        labelHeight =
            std::max(byWidth, WrappedLineCount(text, lblMsg->font(), wrapWidth)) * LineHeight;
    }
    lblMsg->resize(labelWidth, labelHeight);
    const int bottom = labelHeight + LabelTop + 10;
    // The panel grows only by what passes the free area. Two lines end at 40 + 24 = 64 and leave
    // it at 102; three end at 84 and make it 106.
    FMsgPanelHeight = MsgPanelDesignHeight + std::max(0, bottom - MsgPanelFreeBottom);
    resize(formWidth, height());
    AdjustHeight();
}

// Keeps the current width. ArrangeControls is called directly because Qt holds back the resize
// event of a window not yet shown, and sends none when the size is unchanged.
void Tfrm_MsgDlg::AdjustHeight() {
    int h = TitleHeight + FMsgPanelHeight + ButtonBarHeight;
    if (!pnlDetail->isHidden()) {
        h += DetailHeight;
    }
    resize(width(), h);
    ArrangeControls();
}

// Places the panels for the current window size: the grey frame around the white body, the title
// band on top, the button bar at the bottom, the detail panel between message and bar.
void Tfrm_MsgDlg::ArrangeControls() {
    const int w = width();
    const int h = height();
    img1->setGeometry(0, 0, w, h);
    const int bodyWidth = w - 2;
    const int bodyHeight = h - 2;
    pnl_body->setGeometry(1, 1, bodyWidth, bodyHeight);
    pnl_title->setGeometry(0, 0, bodyWidth, TitleHeight);
    Image1->setGeometry(0, 0, bodyWidth, TitleHeight);
    Image2->setGeometry(bodyWidth - CloseCrossRightGap - CloseCrossSize, CloseCrossTop,
                        CloseCrossSize, CloseCrossSize);
    pnlMsg->setGeometry(0, TitleHeight, bodyWidth, FMsgPanelHeight);
    pnlRemind->setGeometry(0, FMsgPanelHeight - RemindRowHeight, bodyWidth, RemindRowHeight);
    pnlButton->setGeometry(0, bodyHeight - ButtonBarHeight, bodyWidth, ButtonBarHeight);
    Image3->setGeometry(0, 0, bodyWidth, ButtonBarHeight);
    const int detailTop = TitleHeight + FMsgPanelHeight;
    const int detailWidth = bodyWidth;
    // With the panel closed at the starting height this is 181 - 46 - 137 = -2, hence the clamp to
    // 0. Opened, the window is 333 high and the panel gets 148.
    const int detailHeight = std::max(0, bodyHeight - ButtonBarHeight - detailTop);
    pnlDetail->setGeometry(0, detailTop, detailWidth, detailHeight);
    // The area within the etched edge, two pixels in on each side. A panel 148 high leaves 144: 20
    // for the heading and 124 for the text.
    const QRect inside = pnlDetail->contentsRect();
    Panel3->setGeometry(inside.left(), inside.top(), inside.width(), LineHeight);
    moInfo->setGeometry(inside.left(), inside.top() + LineHeight, inside.width(),
                        std::max(0, inside.height() - LineHeight));
}

void Tfrm_MsgDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ArrangeControls();
}

void Tfrm_MsgDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void Tfrm_MsgDlg::FormShow() {
    FShadow->SetActive(true);
}

void Tfrm_MsgDlg::keyPressEvent(QKeyEvent* e) {
    if (!FormKeyDown(e)) {
        QDialog::keyPressEvent(e);
    }
}

// Keys the controls left alone; true when handled.
bool Tfrm_MsgDlg::FormKeyDown(QKeyEvent* e) {
    // Handled before QDialog sees it, so the loop ends with MrCancel rather than QDialog's own
    // reject code.
    if (e->key() == Qt::Key_Escape) {
        done(MrCancel);
        return true;
    }
    return false;
}

void Tfrm_MsgDlg::sBtnLeftClick() {
    FResultCode = cbxRemind->isChecked() ? maOkTicked : maOk;
    done(MrOk);
}

// The only source of maNo. Unlike the outer two buttons, it does not report the tick.
void Tfrm_MsgDlg::sBtnCenterClick() {
    FResultCode = maNo;
    done(MrOk);
}

// Reads Cancel or No depending on the kind, but gives the maCancel codes either way, so callers
// asking a yes/no question receive No as maCancel or maCancelTicked.
void Tfrm_MsgDlg::sBtnRightClick() {
    FResultCode = cbxRemind->isChecked() ? maCancelTicked : maCancel;
    done(MrOk);
}

void Tfrm_MsgDlg::sBtnDetailClick() {
    const bool open = pnlDetail->isHidden();
    pnlDetail->setVisible(open);
    sBtnDetail->SetCaption(QString::fromUtf8(open ? HideDetailButton : ShowDetailButton));
    AdjustHeight();
}

void Tfrm_MsgDlg::Image1MouseDown(const QPoint& globalPos, Qt::MouseButton button) {
    platform::gui::StartWindowMove(windowHandle(), globalPos, button);
}

void Tfrm_MsgDlg::Image2Click() {
    done(MrCancel);
}

} // namespace corvina
