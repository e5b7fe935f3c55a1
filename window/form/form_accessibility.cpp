/*
 * Gives assistive technology a live busy flag for the main window. The installed factory hands Qt
 * a FormAccessible, whose state() asks the form's Busy() at each query, so TellBusyChanged only
 * announces a change.
 */
#include "form/form_accessibility.h"

#include "form/form1.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tavrel {

namespace {

class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm1& form) : QAccessibleWidget(&form, QAccessible::Window) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = static_cast<const TForm1*>(widget())->Busy();
        return state;
    }
};

QAccessibleInterface* FormInterface(const QString& className, QObject* object)
{
    auto* form = qobject_cast<TForm1*>(object);
    // Qt also asks under base class names such as QWidget; only the TForm1 name is answered.
    if (form == nullptr || className != QLatin1String(TForm1::staticMetaObject.className()))
        return nullptr;
    return new FormAccessible(*form);  // Qt's accessibility cache owns it and drops it with the form
}

}  // namespace

void InstallFormAccessibility()
{
    QAccessible::installFactory(FormInterface);  // Qt keeps one of each factory
}

void TellBusyChanged(QWidget& form)
{
    QAccessible::State changed;
    // This marks which flag changed, not its new value, so it is true when work ends too.
    changed.busy = true;
    QAccessibleStateChangeEvent event(&form, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace tavrel
