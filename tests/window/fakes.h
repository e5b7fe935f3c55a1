#pragma once

#include "boxes/file_dialog.h"
#include "boxes/message_boxes.h"

#include <QApplication>
#include <QList>
#include <QWidget>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace tavrel::test {

// RecordingBoxes are message boxes that record what they were asked to show, in order, and are
// dismissed as soon as the event loop gets to it; or, with `keepOpen`, once the test calls Dismiss.
class RecordingBoxes : public MessageBoxes {
public:
    explicit RecordingBoxes(QStringList& shown) : shown_(shown) {}

    void ShowMessage(QWidget* window, const QString& text, std::function<void()> closed) override
    {
        Show(window, QStringLiteral("message: ") + text, std::move(closed));
    }
    void ShowError(QWidget* window, const QString& text, std::function<void()> closed) override
    {
        Show(window, QStringLiteral("error: ") + text, std::move(closed));
    }

    bool Open() const { return static_cast<bool>(closed_); }
    void Dismiss() { std::exchange(closed_, nullptr)(); }

    std::function<void()> whileOpen;  // runs while a box is open, before it is dismissed
    bool keepOpen = false;
    QList<QWidget*> windows;          // holds each box's window

private:
    void Show(QWidget* window, const QString& line, std::function<void()> closed)
    {
        shown_.append(line);
        windows.append(window);
        closed_ = std::move(closed);
        if (keepOpen)
            return;
        QTimer::singleShot(0, window != nullptr ? static_cast<QObject*>(window) : qApp, [this] {
            if (whileOpen)
                whileOpen();
            Dismiss();
        });
    }

    std::function<void()> closed_;

    QStringList& shown_;
};

// ScriptedDialog is an open-file dialog that confirms a scripted name, or is cancelled without one.
class ScriptedDialog : public FileDialog {
public:
    bool Execute(QWidget*) override
    {
        ++executed;
        if (whileOpen)
            whileOpen();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }
    QString FileName() const override { return fileName; }

    std::optional<QString> answer;
    QString fileName;
    int executed = 0;
    std::function<void()> whileOpen;  // runs while the dialog would be open
};

}  // namespace tavrel::test
