#include "platform/gui/DesktopOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvina {

namespace platform::gui {

bool OpenWithDesktop(const std::string& fileOrUrl) {
    QString text = QString::fromStdString(fileOrUrl);
    QUrl url = fileOrUrl.find("://") != std::string::npos ? QUrl(text, QUrl::TolerantMode)
                                                          : QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(url);
}

} // namespace platform::gui

} // namespace corvina
