#pragma once

#include "file_dialog.h"
#include "message_boxes.h"
#include "progress_bar.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrel {

// The main window: two path boxes with browse buttons, the commands, the progress bar and
// the result labels.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    TForm1(std::unique_ptr<MessageBoxes> boxes, std::unique_ptr<FileDialog> openDialog1,
           std::unique_ptr<FileDialog> openDialog2);
    ~TForm1() override;

    // Components; the widgets are owned by the form as their Qt parent.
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

    MessageBoxes& Boxes() { return *boxes_; }

    // Sets a label's text; the label sizes itself to it.
    static void SetCaption(QLabel* label, const QString& text);

private:
    void OnClick(QPushButton* button, void (TForm1::*handler)(QObject*));

    std::unique_ptr<MessageBoxes> boxes_;
};

}  // namespace tavrel
