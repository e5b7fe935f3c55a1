#include "qt_message_boxes.h"

#include "application_title.h"
#include "text_wrap.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

namespace tavrel {

namespace {

// A message box centred on the screen rather than on the active window.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);  // settles the box's size
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
};

void ShowBox(QMessageBox::Icon icon, const QString& text)
{
    ScreenCentredBox box(icon, ApplicationTitle(), QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // a file name may contain "<"
    box.setText(WrapText(text, box.fontMetrics(), box.screen()->availableGeometry().width() / 2));
    box.setDefaultButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setIcon(QIcon());  // a plain OK button, without the style's icon
    box.exec();
}

}  // namespace

void QtMessageBoxes::ShowMessage(const QString& text)
{
    ShowBox(QMessageBox::NoIcon, text);
}

void QtMessageBoxes::ShowError(const QString& text)
{
    ShowBox(QMessageBox::Critical, text);
}

}  // namespace tavrel
