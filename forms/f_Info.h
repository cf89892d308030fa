#pragma once

#include "forms/DialogCodes.h"
#include "forms/WindowTexts.h"

#include <QDialog>

class QLabel;
class QPoint;
class QWidget;

namespace corvina {

class TFormShadow;
class TPNGImageButton;
class TPNGImageButtonEx;
class TPicture;

// The failure dialog: says what went wrong (`text`) and returns the user's choice: icBack
// for the close glyph or any other way of closing the dialog, icBrowser for the link picture,
// icRetry for "重新下载".
TInfoChoice ShowInfoDlg(const char* text = InfoDownloadFailedText);

// The failure dialog window. ShowInfoDlg is its only user; the class is public for the tests.
class Tfrm_Info : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Info(QWidget* parent = nullptr, const char* text = InfoDownloadFailedText);
    ~Tfrm_Info() override;

    TInfoChoice Choice() const { return FChoice; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateControls(const char* text);
    void FormCreate();
    void FormShow();
    void Choose(TInfoChoice choice);
    void btnReLoadClick() { Choose(icRetry); }
    void btnUseIEClick() { Choose(icBrowser); }
    void btnCloseClick() { Choose(icBack); }
    void pnl_TitileMouseDown(const QPoint& globalPos, Qt::MouseButton button);

    TInfoChoice FChoice = icBack;
    TFormShadow* FShadow = nullptr;

    TPicture* pnl_Titile = nullptr;
    QLabel* lblSysTitle = nullptr;
    QWidget* brelPnlTopRight = nullptr;
    QWidget* pnlMinClose = nullptr;
    TPNGImageButtonEx* btnClose = nullptr;
    TPicture* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* pnl_bottom = nullptr;
    TPNGImageButton* btnUseIE = nullptr;
    TPNGImageButton* btnReLoad = nullptr;
};

} // namespace corvina
