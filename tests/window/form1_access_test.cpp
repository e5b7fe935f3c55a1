// Reaching the window without the mouse: Escape cancels a running Compress, and assistive
// technology sees a frame that is busy while a command works, a named bar and a Decompress
// button that says where decompressing is done.
#include "cancel_token.h"
#include "compress_view.h"
#include "fakes.h"
#include "form/form1.h"
#include "platform_error.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tavrel::TForm1;
using tavrel::test::RecordingBoxes;
using tavrel::test::ScriptedDialog;

namespace {

// Returns whether assistive technology sees the widget as busy.
bool Busy(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->state().busy;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class Form1AccessTest : public QObject {
    Q_OBJECT

private:
    QStringList shown;
    RecordingBoxes* boxes = nullptr;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QSignalSpy> ended;  // records the form's RunEnded since the last wait for a run
    std::unique_ptr<QTemporaryDir> dir;

    QString InDir(const QString& name) const { return dir->filePath(name); }

    // A command runs on a worker thread: this waits for its end, its box dismissed.
    void WaitForTheRun()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ended->isEmpty(), 30000);
        ended->clear();
    }

private slots:
    void init()
    {
        shown.clear();
        dir = std::make_unique<QTemporaryDir>();
        auto recording = std::make_unique<RecordingBoxes>(shown);
        boxes = recording.get();
        form = std::make_unique<TForm1>(std::move(recording), std::make_unique<ScriptedDialog>(),
                                        std::make_unique<ScriptedDialog>());
        ended = std::make_unique<QSignalSpy>(form.get(), &TForm1::RunEnded);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        ended.reset();
        form.reset();
        dir.reset();
    }

    // A plain top-level widget would be a filler, and the bar would have no name.
    void rolesAndNames()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tavrel"));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->ProgressBar1.Widget());
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Progress"));
        QVERIFY(window->indexOfChild(bar) >= 0);
    }

    // Decompress says where decompressing is done, to the eye and to a screen reader, and
    // still does nothing when clicked.
    void decompressSaysWhereItIsDone()
    {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->Button4);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Decompress"));
        const QString description = button->text(QAccessible::Description);
        QVERIFY2(description.contains(QStringLiteral("tavrel-cli decompress")), qPrintable(description));
        QCOMPARE(form->Button4->toolTip(), description);
        QVERIFY(form->Button4->isEnabled());
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QTest::keyClick(form->Button4, Qt::Key_Space);
        QVERIFY(shown.isEmpty());
        QVERIFY(!Busy(form.get()));
    }

    void busyWhileACommandWorks_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("Done") << false;
        QTest::newRow("error report") << true;
    }

    // The window is busy from the click until the command's box opens. (Offscreen, Qt has no
    // screen reader to tell the change to; the end-to-end test reads it through AT-SPI.)
    void busyWhileACommandWorks()
    {
        QFETCH(bool, fails);
        QVERIFY(!Busy(form.get()));
        std::optional<bool> busyWhileOpen;
        boxes->whileOpen = [&] { busyWhileOpen = Busy(form.get()); };
        std::atomic<bool> looked = false;
        form->Run([&](const tavrel::CommandRequest& request, tavrel::CompressView& view) {
            while (!looked && !request.cancel->Cancelled()) {
                view.KeepAlive();
                std::this_thread::yield();
            }
            if (fails)
                throw tavrel::PlatformError("Stream write error", tavrel::Concern::Output);
            view.ShowMessage(tavrel::Message::Done);
        });
        QVERIFY(Busy(form.get()));
        looked = true;
        WaitForTheRun();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(busyWhileOpen, std::optional<bool>(false));
        QVERIFY(!Busy(form.get()));
    }

    // Escape during a real Compress cancels it as a close does: no box, the old output as it
    // was, nothing else in its folder; the window stays and runs the next command.
    void escapeCancelsTheRunAndKeepsTheWindow()
    {
        QFile input(InDir("in.bin"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        QVERIFY(input.resize(qint64(1) << 40));  // a sparse terabyte, which takes long to measure
        input.close();
        const QByteArray old = "the old output\r\n";
        QFile output(InDir("out.txt"));
        QVERIFY(output.open(QIODevice::WriteOnly));
        QCOMPARE(output.write(old), old.size());
        output.close();
        const QStringList folder = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        form->Edit1->setText(InDir("in.bin"));
        form->Edit2->setText(InDir("out.txt"));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->ProgressBar1.Position() > form->ProgressBar1.Min(), 30000);
        QVERIFY(ended->isEmpty());
        QTest::keyClick(form->Button3, Qt::Key_Escape);
        WaitForTheRun();
        QVERIFY(shown.isEmpty());
        QVERIFY(form->isVisible());
        QVERIFY(!Busy(form.get()));
        QCOMPARE(ReadAll(InDir("out.txt")), old);
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), folder);
        QCOMPARE(form->ProgressBar1.Widget()->value(), form->ProgressBar1.Widget()->minimum());

        QFile small(InDir("in.bin"));
        QVERIFY(small.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(small.write(QByteArray(12, '\0')), 12);
        small.close();
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        WaitForTheRun();
        QCOMPARE(shown, QStringList{"message: Done"});
        QCOMPARE(ReadAll(InDir("out.txt")), QByteArray("8a\r\nb\r\n").repeated(11) + "8a\r\n");
    }

    // Escape while the text is written, to a FIFO that takes none of it until then, ends the run
    // at the next block: the window stays, and the bar, which held the measuring's tenth, is
    // emptied.
    void escapeWhileWriting()
    {
        QFile input(InDir("in.bin"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        QCOMPARE(input.write(QByteArray(4 << 20, 'Z')), 4 << 20);
        input.close();
        const QByteArray fifo = QFile::encodeName(InDir("out.fifo"));
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        // A reader is there from the start, so that the writing waits rather than fails.
        const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        QCOMPARE(fcntl(reader, F_SETFL, 0), 0);

        form->Edit1->setText(InDir("in.bin"));
        form->Edit2->setText(InDir("out.fifo"));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->Label5->text() != QStringLiteral("Compressed length:"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(form->ProgressBar1.Position() > form->ProgressBar1.Min(), 30000);
        QTest::keyClick(form->Button3, Qt::Key_Escape);
        std::thread drain([reader] {
            char buffer[1 << 16];
            while (read(reader, buffer, sizeof buffer) > 0) {
            }
        });
        WaitForTheRun();
        drain.join();
        close(reader);
        QVERIFY(shown.isEmpty());
        QVERIFY(form->isVisible());
        QVERIFY(!Busy(form.get()));
        QCOMPARE(form->ProgressBar1.Widget()->value(), form->ProgressBar1.Widget()->minimum());
    }

    void keysThatDoNotCancel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("whileTheBoxIsOpen");
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("Q") << int(Qt::Key_Q) << false;
        // The work is over: the command only waits for its box, which must not end unanswered.
        QTest::newRow("Escape while the box is open") << int(Qt::Key_Escape) << true;
    }

    void keysThatDoNotCancel()
    {
        QFETCH(int, key);
        QFETCH(bool, whileTheBoxIsOpen);
        boxes->keepOpen = true;
        std::atomic<bool> working = false;
        std::atomic<bool> released = false;
        std::atomic<bool> cancelled = false;
        form->Run([&](const tavrel::CommandRequest& request, tavrel::CompressView& view) {
            working = true;
            while (!released && !request.cancel->Cancelled()) {
                view.KeepAlive();
                std::this_thread::yield();
            }
            view.ShowMessage(tavrel::Message::Done);
            cancelled = request.cancel->Cancelled();
        });
        QTRY_VERIFY_WITH_TIMEOUT(working, 30000);
        if (whileTheBoxIsOpen) {
            released = true;
            QTRY_VERIFY_WITH_TIMEOUT(boxes->Open(), 30000);
        }
        QTest::keyClick(form->Button3, Qt::Key(key));
        QTest::qWait(100);  // gives a cancel time to reach the worker: there is nothing to poll for
        released = true;
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Open(), 30000);
        QVERIFY(ended->isEmpty());
        boxes->Dismiss();
        WaitForTheRun();
        QVERIFY(!cancelled);
        QCOMPARE(shown, QStringList{"message: Done"});
    }
};

QTEST_MAIN(Form1AccessTest)
#include "form1_access_test.moc"
