// Runs the Compress command through the real main window, offscreen: clicks Compress with the
// given paths, lets the event loop run until the command has ended on its worker thread, and
// reports how long the command took and the longest time the window went without painting
// while it ran. A timer repaints the whole window at once as often as a screen refreshes, as an
// expose does while the window is being uncovered; the GUI thread is free during the run, so
// the longest gap between paints is the longest time a repaint was kept waiting.
// Usage: tavrel-window-bench INPUT OUTPUT
// Prints Label4, Label5 and the messages on stdout; the error report and the figures on stderr.
#include "boxes/file_dialog.h"
#include "boxes/message_boxes.h"
#include "form/form1.h"
#include "platform/part_of_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRepaintInterval = 16;  // 16 milliseconds is a refresh at 60 Hz

// RecordingBoxes are message boxes that are dismissed at once; they keep their texts and when
// the last one showed.
class RecordingBoxes : public tavrel::MessageBoxes {
public:
    void ShowMessage(QWidget*, const QString& text, std::function<void()> closed) override
    {
        shownAt = sinceClick.nsecsElapsed();
        messages.append(text);
        closed();
    }
    void ShowError(QWidget*, const QString& text, std::function<void()> closed) override
    {
        errors.append(text);
        closed();
    }

    QElapsedTimer sinceClick;
    qint64 shownAt = 0;
    QStringList messages;
    QStringList errors;
};

// CancelledDialog is a dialog that is always cancelled; the paths are typed into the boxes instead.
class CancelledDialog : public tavrel::FileDialog {
public:
    bool Execute(QWidget*) override { return false; }
    QString FileName() const override { return {}; }
};

// Times the paints of one window (the window itself or any widget in it) while running.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget& window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintClock() override { QCoreApplication::instance()->removeEventFilter(this); }

    void Start()
    {
        running_ = true;
        paints_ = 0;
        longestGap_ = 0;
        sincePaint_.start();
    }
    // Counts the time from the last paint to the end as a gap too.
    void Stop()
    {
        longestGap_ = std::max(longestGap_, sincePaint_.nsecsElapsed());
        running_ = false;
    }

    bool painted() const { return paints_ > 0; }
    long long paints() const { return paints_; }
    double longestGapMs() const { return static_cast<double>(longestGap_) / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && tavrel::IsPartOfWindow(window_, watched)) {
            ++paints_;
            if (running_) {
                longestGap_ = std::max(longestGap_, sincePaint_.nsecsElapsed());
                sincePaint_.start();
            }
        }
        return false;
    }

private:
    QWidget& window_;
    QElapsedTimer sincePaint_;
    bool running_ = false;
    long long paints_ = 0;
    qint64 longestGap_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrel-window-bench INPUT OUTPUT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    auto boxes = std::make_unique<RecordingBoxes>();
    RecordingBoxes& shown = *boxes;
    tavrel::TForm1 form(std::move(boxes), std::make_unique<CancelledDialog>(), std::make_unique<CancelledDialog>());
    PaintClock clock(form);
    form.show();
    while (!clock.painted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
    form.Edit2->setText(QString::fromLocal8Bit(argv[2]));
    QCoreApplication::processEvents();

    QTimer repaintTimer;
    QObject::connect(&repaintTimer, &QTimer::timeout, &form, [&form] { form.repaint(); });
    repaintTimer.start(kRepaintInterval);

    clock.Start();
    shown.sinceClick.start();
    bool ended = false;
    QObject::connect(&form, &tavrel::TForm1::RunEnded, &form, [&ended] { ended = true; });
    form.Button3->click();
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 clicked = shown.sinceClick.nsecsElapsed();
    clock.Stop();
    repaintTimer.stop();

    std::printf("%s\n%s\n", qPrintable(form.Label4->text()), qPrintable(form.Label5->text()));
    for (const QString& text : shown.messages)
        std::printf("%s\n", qPrintable(text));
    for (const QString& text : shown.errors)
        std::fprintf(stderr, "%s\n", qPrintable(text));
    // The command's time ends with its message, as tavrel-cli's phases do; freeing the input
    // after the box is dismissed is counted apart.
    std::fprintf(stderr, "compress: %.3f s\nclick: %.3f s\npaints: %lld\nlongest paint gap: %.1f ms\n",
                 static_cast<double>(shown.shownAt) / 1e9, static_cast<double>(clicked) / 1e9, clock.paints(),
                 clock.longestGapMs());
    return shown.errors.isEmpty() ? 0 : 1;
}
