#pragma once

#include "boxes/file_dialog.h"
#include "boxes/message_boxes.h"
#include "command_request.h"
#include "form/progress_bar.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrel {

class BusyWindow;
class CommandRun;
class CompressView;
class X11HeldClose;

// TForm1 is the main window: two path boxes with browse buttons, the commands, the progress
// bar and the result labels.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    TForm1(std::unique_ptr<MessageBoxes> boxes, std::unique_ptr<FileDialog> openDialog1,
           std::unique_ptr<FileDialog> openDialog2);
    ~TForm1() override;

    // These are the components; the widgets are owned by the form as their Qt parent.
    QLineEdit* Edit1;
    QLabel* Label1;
    QPushButton* Button1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    std::unique_ptr<FileDialog> OpenDialog1;
    std::unique_ptr<FileDialog> OpenDialog2;
    TProgressBar ProgressBar1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;

    void Button3Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button5Click(QObject* Sender);

    // Runs a command on a worker thread, the window busy meanwhile: it sees the window as the
    // Compress command does.
    void Run(std::function<void(const CommandRequest&, CompressView&)> command);

    // A close left the run blocked in a call that only the end of the process ends: the
    // program must end at once, without destroying the window, which the run still refers to.
    bool RunAbandoned() const { return runAbandoned_; }

    // A command is at work: from its start until it shows its box or ends.
    bool Busy() const;

signals:
    // A command has ended and its error box, if it showed one, is dismissed: the window takes
    // input again.
    void RunEnded();

protected:
    // A close during a run cancels it and waits for its worker; one while a box or a file
    // dialog is open waits for it to close.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnClick(QPushButton* button, void (TForm1::*handler)(QObject*));
    // These go around a box or dialog modal to the window: a close requested meanwhile is held
    // until the last of them is gone.
    void ModalOpened();
    void ModalClosed();
    // Opens the message box over the window; `closed` runs once it is dismissed. A run shows
    // one once its work is over: the busy pointer ends here. After a close, `closed` runs at
    // once, without a box.
    void ShowBox(const QString& text, std::function<void()> closed);
    void OpenBox(bool error, const QString& text, std::function<void()> closed);
    bool Browse(FileDialog& dialog);
    // Reads the input box's text back and shows that file's size in Label3.
    void ShowInputSize();
    void EndRun(const std::optional<QString>& error);
    // The command's work is over: the usual pointer returns, and assistive technology is told.
    void EndWork();

    std::unique_ptr<MessageBoxes> boxes_;
    std::unique_ptr<CommandRun> run_;
    std::unique_ptr<BusyWindow> busy_;
    std::unique_ptr<X11HeldClose> heldClose_;  // it exists while a box or dialog is open
    bool runAbandoned_ = false;
    int openModals_ = 0;
    bool closeHeld_ = false;
    bool closing_ = false;  // a close has cancelled the run: it shows no message any more
};

}  // namespace tavrel
