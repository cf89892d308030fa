// Shows one dialog for a look by eye (screenshots, manual checks) and prints its answer:
//   forms_dialog_demo notice | question | long | bare | info
#include "decoration/Fonts.h"
#include "forms/f_Info.h"
#include "forms/f_MsgDlgBox.h"

#include <QApplication>
#include <cstdio>
#include <string>

namespace corvina {

// The dialog's answer goes to standard output and not into the exit code, which is 0 after any
// dialog and 2 for an unknown name.
int RunMain(int argc, char** argv) {
    QApplication app(argc, argv);
    // Done before any dialog is built, so that its text is laid out with the substituted fonts.
    decoration::InstallFontSubstitutes();
    const std::string which = argc > 1 ? argv[1] : "notice";
    int answer = -1;
    if (which == "notice") {
        answer = ShowMsgDlg(mkNotice, "下载完成");
    } else if (which == "question") {
        answer = ShowMsgDlg(mkYesNoCancel, "安装包已存在，是否重新下载？",
                            "文件：Corvina.exe\n大小：1.2 GB\n修改时间：2026-12-14 07:00", false,
                            "下次不再提示");
    } else if (which == "long") {
        answer = ShowMsgDlg(
            mkError,
            std::string("无法创建下载目录，请检查磁盘空间以及当前用户对该目录的写入权限，") +
                "然后重新开始下载。如果问题仍然存在，请联系技术支持并提供日志文件。");
    } else if (which == "bare") {
        // The cast passes a number in place of a named kind, to show a dialog that has no buttons.
        answer = ShowMsgDlg(static_cast<TMsgKind>(9), "没有按钮的对话框");
    } else if (which == "info") {
        answer = ShowInfoDlg();
    } else {
        // Goes to stderr and returns before the printf, so standard output stays empty for a
        // caller that reads the answer.
        std::fprintf(stderr, "unknown dialog: %s\n", which.c_str());
        return 2;
    }
    std::printf("%d\n", answer);
    return 0;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
