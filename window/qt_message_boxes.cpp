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

void ShowBox(QMessageBox::Icon icon, const QString& text, Qt::WindowModality modality)
{
    ScreenCentredBox box(icon, ApplicationTitle(), QString(), QMessageBox::Ok);
    box.setWindowModality(modality);
    box.setTextFormat(Qt::PlainText);  // a file name may contain "<"
    box.setText(WrapText(text, box.fontMetrics(), box.screen()->availableGeometry().width() / 2));
    box.setDefaultButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setIcon(QIcon());  // a plain OK button, without the style's icon
    box.exec();
}

}  // namespace

void QtMessageBoxes::ShowMessage(const QString& text)
{
    // Modal to no window: it is shown from inside a command, whose window is kept busy and
    // takes no input anyway, and Qt would drop a request to close a window that a modal box
    // blocks, where the busy window holds it back.
    ShowBox(QMessageBox::NoIcon, text, Qt::WindowModal);
}

void QtMessageBoxes::ShowError(const QString& text)
{
    ShowBox(QMessageBox::Critical, text, Qt::ApplicationModal);
}

}  // namespace tavrel
