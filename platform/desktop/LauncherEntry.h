#pragma once

#include <QString>

namespace corvina {

namespace platform {

namespace desktop {

// Progress on the program's task bar or dock entry, as the launcher entry signals
// (com.canonical.Unity.LauncherEntry) tell the docks and task managers that listen. Signals need
// no answer: nothing here waits.
class TLauncherEntry {
public:
    // `desktopEntry`: the installed menu entry's file name, "corvina.desktop".
    explicit TLauncherEntry(const QString& desktopEntry);

    void ShowProgress(double fraction); // 0 to 1
    void Clear();                       // no progress shown; only where some was

private:
    void Send(double fraction, bool visible);

    QString FAppUri;
    bool FShown = false;
};

} // namespace desktop

} // namespace platform

} // namespace corvina
