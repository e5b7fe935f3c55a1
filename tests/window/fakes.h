#pragma once

#include "file_dialog.h"
#include "message_boxes.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace tavrel::test {

// Message boxes that record what they were asked to show, in order.
class RecordingBoxes : public MessageBoxes {
public:
    explicit RecordingBoxes(QStringList& shown) : shown_(shown) {}

    void ShowMessage(const QString& text) override { Show(QStringLiteral("message: ") + text); }
    void ShowError(const QString& text) override { Show(QStringLiteral("error: ") + text); }

    std::function<void()> whileOpen;  // runs while a box would be open

private:
    void Show(const QString& line)
    {
        shown_.append(line);
        if (whileOpen)
            whileOpen();
    }

    QStringList& shown_;
};

// An open-file dialog that confirms a scripted name, or is cancelled when there is none.
class ScriptedDialog : public FileDialog {
public:
    bool Execute(QWidget*) override
    {
        ++executed;
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }
    QString FileName() const override { return fileName; }

    std::optional<QString> answer;
    QString fileName;
    int executed = 0;
};

}  // namespace tavrel::test
