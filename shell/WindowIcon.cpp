#include "shell/WindowIcon.h"

#include <QIcon>
#include <QString>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterIconQrc() {
    Q_INIT_RESOURCE(icons);
}

namespace corvina {

QIcon ProgramIcon() {
    RegisterIconQrc();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/corvina.png").arg(size));
    }
    return icon;
}

} // namespace corvina
