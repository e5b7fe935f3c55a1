#pragma once

#include <QDialog>

class QLabel;

namespace tavrel {

// TextBox is a box with an optional stop icon, a text and one OK button, the default one, captioned
// with the application title and centred on its screen by its frame; a box with a parent window is
// that window's transient, kept above it by a window manager. The text is wrapped to at most half
// the screen's width, by this box alone; a text too tall for the screen loses lines from its
// middle, so that the whole box, its OK button included, stays on the screen.
class TextBox : public QDialog {
    Q_OBJECT

public:
    enum class Icon { None, Stop };

    // The icon and text labels are named "icon" and "text", as a message box names its parts.
    TextBox(Icon icon, const QString& text, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    // Takes the keyboard back when its window gets it while the box is open, as happens without
    // a window manager when the window is clicked.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* icon_;  // the box owns it as its Qt parent
};

}  // namespace tavrel
