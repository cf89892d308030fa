#pragma once

#include "forms/DialogCodes.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QPoint;
class QTextEdit;

namespace corvina {

class TFormShadow;
class TModalSpeedButton;
class TPNGImageButtonEx;
class TPicture;

// The program's message box. Shows a modal dialog of the given kind and returns the answer
// (TMsgAnswer: maOk for the one button of the kinds without a question). Texts are UTF-8. A blank
// Detail means no detail panel, a blank RemindText no remind row.
TMsgAnswer ShowMsgDlg(TMsgKind kind, const std::string& msg, const std::string& detail = {},
                      bool remindChecked = false, const std::string& remindText = {});

// The message dialog window. ShowMsgDlg is its only user; the class is public for the tests.
class Tfrm_MsgDlg : public QDialog {
    Q_OBJECT
public:
    // Modal results of the dialog's loop.
    static constexpr int MrOk = 1;
    static constexpr int MrCancel = 2;

    explicit Tfrm_MsgDlg(QWidget* parent = nullptr);
    ~Tfrm_MsgDlg() override;

    // Fills the dialog for one question: kind, message, detail text and remind row, then lays it
    // out and centres it on the screen.
    void Prepare(TMsgKind kind, const std::string& msg, const std::string& detail,
                 bool remindChecked, const std::string& remindText);

    // The answer ShowMsgDlg returns when the modal loop ended with `modalResult`.
    TMsgAnswer Answer(int modalResult) const;

    TMsgKind Kind() const { return FKind; }
    bool HasDetail() const { return FHasDetail; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void CreateControls();
    void CreateTitle();
    void CreateMessagePanel();
    void CreateDetailPanel();
    void CreateButtonBar();
    void FormCreate();
    void FormShow();
    bool FormKeyDown(QKeyEvent* e);
    void ArrangeControls();
    void ApplyKind();
    void PlaceButtons();
    void AdjustMessageSize();
    void AdjustHeight();

    void sBtnLeftClick();
    void sBtnCenterClick();
    void sBtnRightClick();
    void sBtnDetailClick();
    void Image1MouseDown(const QPoint& globalPos, Qt::MouseButton button);
    void Image2Click();

    TFormShadow* FShadow = nullptr;
    TMsgKind FKind = mkNotice;
    TMsgAnswer FResultCode = maNone;
    bool FHasDetail = false;
    int FMsgPanelHeight = 0;

    TPicture* img1 = nullptr;
    QWidget* pnl_body = nullptr;
    QWidget* pnl_title = nullptr;
    TPicture* Image1 = nullptr;
    QLabel* lblSysTitle = nullptr;
    TPNGImageButtonEx* Image2 = nullptr; // the close cross; lights up under the mouse
    QWidget* pnlMsg = nullptr;
    TPicture* imgInfo = nullptr;
    TPicture* imgError = nullptr;
    TPicture* imgWarn = nullptr;
    TPicture* imgConfirm = nullptr;
    QLabel* lblMsg = nullptr;
    QWidget* pnlRemind = nullptr;
    QCheckBox* cbxRemind = nullptr;
    QLabel* lblRemind = nullptr;
    QFrame* pnlDetail = nullptr;
    QLabel* Panel3 = nullptr;
    QTextEdit* moInfo = nullptr;
    QWidget* pnlButton = nullptr;
    TPicture* Image3 = nullptr;
    TModalSpeedButton* sBtnLeft = nullptr;
    TModalSpeedButton* sBtnCenter = nullptr;
    TModalSpeedButton* sBtnRight = nullptr;
    TModalSpeedButton* sBtnDetail = nullptr;
};

} // namespace corvina
