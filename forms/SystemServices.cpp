#include "forms/MainServices.h"
#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"
#include "platform/NetworkState.h"
#include "platform/ProcessExit.h"
#include "platform/gui/DesktopOpen.h"

#include <QFileDialog>

namespace corvina {

namespace {

class TSystemServices final : public TMainServices {
public:
    int ShowMsgDlg(std::uint8_t Kind, const std::string& Msg) override {
        return corvina::ShowMsgDlg(Kind, Msg, "", false, "");
    }
    int ShowInfoDlg() override { return corvina::ShowInfoDlg(); }
    bool IsNetworkConnected() override { return platform::IsNetworkConnected(); }
    bool ShellOpen(const std::string& FileOrUrl) override {
        return platform::gui::OpenWithDesktop(FileOrUrl);
    }
    void TerminateSelf() override { platform::TerminateSelf(); }
    std::string BrowseForFolder(QWidget* Parent, const std::string& Title) override {
        return QFileDialog::getExistingDirectory(Parent, QString::fromStdString(Title))
            .toStdString();
    }
};

} // namespace

std::unique_ptr<TMainServices> CreateSystemServices() {
    return std::make_unique<TSystemServices>();
}

} // namespace corvina
