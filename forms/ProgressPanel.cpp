/*
 * Keeps the bar's percentage, ignores repeats of the same value, and reports each change to active
 * assistive tools.
 */
#include "forms/ProgressPanel.h"

#include "forms/Accessibility.h"

#include <QAccessible>
#include <algorithm>

namespace corvina {

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent) {
    InstallAccessibility();
}

void TProgressPanel::SetValue(int percent) {
    // Busy (-1) is let through before the clamp, which would turn it into 0.
    const int value = percent == Busy ? Busy : std::clamp(percent, 0, 100);
    if (value == FValue) {
        return;
    }
    FValue = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value == Busy ? 0 : value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace corvina
