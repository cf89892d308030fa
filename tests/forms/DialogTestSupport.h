#pragma once

#include "decoration/f_ShadowFrame.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace corvina {

// The offscreen platform activates every window it shows, the shadow window of a dialog included
// (a window manager leaves it alone: it refuses the focus). Tests that type into a dialog switch
// its shadow off first so that the dialog keeps the keyboard.
inline void QuietShadow(QWidget* dialog) {
    for (TFormShadow* shadow : dialog->findChildren<TFormShadow*>()) {
        shadow->SetActive(false);
    }
}

// Drives a modal dialog from inside its own loop: the action runs on the active modal widget as
// soon as the loop processes events. A dialog the action left open is closed afterwards, with
// `leftOpen` set, so that a failing test ends instead of waiting for a user.
struct TModalRun {
    bool sawDialog = false;
    bool leftOpen = false;
};

inline std::shared_ptr<TModalRun> WhenModal(std::function<void(QWidget*)> action) {
    auto run = std::make_shared<TModalRun>();
    QTimer::singleShot(0, [run, action = std::move(action)] {
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            return;
        }
        run->sawDialog = true;
        // A window manager activates a new dialog; the offscreen platform does it later.
        QuietShadow(dialog);
        QApplication::setActiveWindow(dialog);
        action(dialog);
        QTimer::singleShot(0, [run, dialog] {
            if (dialog != nullptr && dialog->isVisible()) {
                run->leftOpen = true;
                dialog->hide();
            }
        });
    });
    return run;
}

// The dialog's control of that type and object name; a missing one fails the test.
template <typename T> T* Control(QWidget* dialog, const char* name) {
    T* control = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace corvina
