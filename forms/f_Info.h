#pragma once

#include <QDialog>

class QLabel;
class QPoint;
class QWidget;

namespace corvina {

class TFormShadow;
class TPNGImageButton;
class TPNGImageButtonEx;
class TPicture;

// The failure dialog: says that the download went wrong and returns the user's choice.
//   0  back to the start page: the close glyph, or any other way of closing the dialog
//   1  fetch the installer package through the web browser (the link picture)
//   2  download again (重新下载)
int ShowInfoDlg();

// The failure dialog window. ShowInfoDlg is its only user; the class is public for the tests.
class Tfrm_Info : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Info(QWidget* parent = nullptr);
    ~Tfrm_Info() override;

    int Choice() const { return FChoice; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void Choose(int choice);
    void btnReLoadClick() { Choose(2); }
    void btnUseIEClick() { Choose(1); }
    void btnCloseClick() { Choose(0); }
    void pnl_TitileMouseDown(const QPoint& globalPos, Qt::MouseButton button);

    int FChoice = 0;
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
