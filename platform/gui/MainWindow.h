#pragma once

class QWindow;

namespace corvina {

namespace platform::gui {

// The program's main window as dialogs see it: the focused top-level window where it is a plain
// window, else the first visible plain top-level window (dialogs, tool windows such as shadows and
// pop-ups never count), other than `except`. Null when there is none.
QWindow* MainWindow(const QWindow* except = nullptr);

// Makes `dialog` a transient child of the main window where the window system places windows
// itself (Wayland): it then opens over the main window and on its output. Elsewhere the dialog
// keeps its own place and stays without owner.
void AttachToMainWindow(QWindow* dialog);

} // namespace platform::gui

} // namespace corvina
