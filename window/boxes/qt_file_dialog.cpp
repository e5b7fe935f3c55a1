#include "boxes/qt_file_dialog.h"

#include <QFileDialog>

namespace tavrel {

bool QtFileDialog::Execute(QWidget* owner)
{
    // The filter shows as "*.*" but matches every name, dotted or not.
    QFileDialog dialog(owner, QString(), QString(), QStringLiteral("*.* (*)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // A desktop's own dialog (GTK's under GNOME) records recent files and folders of its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace tavrel
