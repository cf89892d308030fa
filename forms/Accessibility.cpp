/*
 * Supplies Qt's accessibility layer with interface objects for the program's own widgets.
 * InstallAccessibility registers InterfaceFor, which Qt calls with a class name and an object, and
 * which answers with a new interface or null. Push buttons add a press action that is queued to
 * the event loop, the progress interface reads its value from the panel on request, and the
 * windows differ just in the role they report. The interfaces keep no copy of a widget's state, so
 * nothing has to be kept in step.
 */
#include "forms/Accessibility.h"

#include "decoration/f_BrelImageButton.h"
#include "forms/Picture.h"
#include "forms/ProgressPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvina {

namespace {

// A picture or an image button as a push button. Its Press action clicks it from the event
// loop, after the request has been answered: a click may open a modal dialog or run a download.
class TAccessiblePushButton : public QAccessibleWidget {
public:
    explicit TAccessiblePushButton(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    // An accessible name set on the widget wins; the caption stands in for it when that name is
    // empty and the widget is a TPNGImageButtonEx.
    QString text(QAccessible::Text t) const override {
        const auto* button = qobject_cast<const TPNGImageButtonEx*>(widget());
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && button != nullptr) {
            return button->Caption();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // The widget may be deleted between the request and the queued call. The guarded pointer
        // then reads null, both casts give null and nothing is clicked.
        QPointer<QWidget> target(widget());
        QMetaObject::invokeMethod(
            widget(),
            [target] {
                if (auto* picture = qobject_cast<TPicture*>(target.data())) {
                    picture->Click();
                } else if (auto* button = qobject_cast<TPNGImageButton*>(target.data())) {
                    button->Click();
                }
            },
            Qt::QueuedConnection);
    }
};

// The download progress as a progress bar: its value is the percentage, with an empty range
// while the length is unknown, as a busy QProgressBar has.
class TAccessibleProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TAccessibleProgress(TProgressPanel* panel)
        : QAccessibleWidget(panel, QAccessible::ProgressBar) {}

    // The cast matters because the result travels as void*: the value interface is the second
    // base, so its address differs from that of the QAccessibleWidget part.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // A value of 42 reads as "42%"; while busy the text is empty, so the marker value is
            // not read out as a percentage.
            return Busy() ? QString() : QStringLiteral("%1%").arg(Panel()->Value());
        }
        return QAccessibleWidget::text(t);
    }

    // Current and maximum value switch together: 42 lies in 0 to 100, while a busy panel reports 0
    // in 0 to 0.
    QVariant currentValue() const override { return Busy() ? 0 : Panel()->Value(); }
    void setCurrentValue(const QVariant&) override {} // read-only
    QVariant maximumValue() const override { return Busy() ? 0 : 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The static cast holds because the constructor accepts nothing but a TProgressPanel.
    const TProgressPanel* Panel() const { return static_cast<const TProgressPanel*>(widget()); }
    bool Busy() const { return Panel()->Value() == TProgressPanel::Busy; }
};

// Qt tries the object's own class name first and then those of its base classes, so a subclass
// without an entry here gets its base's interface. Null lets that search go on. Qt takes ownership
// of a returned interface.
QAccessibleInterface* InterfaceFor(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("corvina::TPicture")) {
        const auto* picture = static_cast<TPicture*>(widget);
        // A picture that is no push button is left to the interface of a base class.
        return picture->IsPushButton() ? new TAccessiblePushButton(widget) : nullptr;
    }
    if (className == QLatin1String("corvina::TPNGImageButton")) {
        return new TAccessiblePushButton(widget);
    }
    if (className == QLatin1String("corvina::TProgressPanel")) {
        return new TAccessibleProgress(static_cast<TProgressPanel*>(widget));
    }
    if (className == QLatin1String("corvina::Tfrm_Main")) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (className == QLatin1String("corvina::Tfrm_Info")) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    if (className == QLatin1String("corvina::Tfrm_MsgDlg")) {
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    // The initialiser of a static local runs once, which keeps the factory from being registered
    // twice.
    static const bool Installed = [] {
        QAccessible::installFactory(&InterfaceFor);
        return true;
    }();
    (void)Installed;
}

} // namespace corvina
