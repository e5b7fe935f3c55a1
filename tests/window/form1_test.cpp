/*
 * Drives the main window as a user would, through its widgets, and checks the texts, the progress
 * bar, the boxes and the files that result. Each test gets a new window, temporary folder and set
 * of fakes from init(), so no window state carries over between rows. A run is started in one of
 * two ways: Compress() clicks the real button on real files, or form->Run() is given a scripted
 * command that calls the view itself. Either way the work happens on another thread, so a test
 * waits on the RunEnded spy before it judges the outcome, and scripted commands are held at chosen
 * points by atomics. Message boxes and file dialogs are fakes that record what they were asked and
 * can run a callback while open.
 */
#include "compress_view.h"
#include "fakes.h"
#include "form/form1.h"
#include "platform/engine_text.h"
#include "platform_error.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

using tavrel::TForm1;
using tavrel::test::RecordingBoxes;
using tavrel::test::ScriptedDialog;

namespace {

// A file that can't be opened reads as empty, so a missing output and an empty one look the same
// to the caller.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's content. The checks return from this helper alone: after a failure the test
// is marked as failed, but its caller goes on to the next line.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The full set of actions offered in most drops here. The rows that offer a single action show how
// the box chooses when it has no copy to take.
constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Drags data over a path box and drops it there, as a file manager does; returns the action taken,
// or none when the box refused the drag or the drop.
std::optional<Qt::DropAction> Drop(QLineEdit* box, const QMimeData& data, Qt::DropActions offered)
{
    const QPointF at = box->rect().center();
    // QApplication passes the move and the drop on to the widget that accepted the enter, so the
    // enter has to be sent first and a refusal ends the drag here.
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    if (!enter.isAccepted())
        return std::nullopt;
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    if (!move.isAccepted())
        return std::nullopt;
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    if (!drop.isAccepted())
        return std::nullopt;
    // The action is the one the box settled on, which may differ from the one proposed: a
    // link-only offer has to come back as a link.
    return drop.dropAction();
}

// Returns "8a" CR LF "b" CR LF for every zero byte but the last, whose space run stays open.
QByteArray ZeroBytesTokens(int count)
{
    // Each full group is 4 + 3 = 7 bytes and the open one at the end is 4. For 12 zero bytes that
    // is 11 * 7 + 4 = 81, and for 22 it is 21 * 7 + 4 = 151, the compressed lengths the tests
    // expect. The count must be at least 1.
    return QByteArray("8a\r\nb\r\n").repeated(count - 1) + "8a\r\n";
}

}  // namespace

// Qt Test calls init() and cleanup() around each private slot and each of its data rows, so the
// members below are rebuilt every time. A slot whose name ends in _data supplies the rows for the
// slot of the same name.
class Form1Test : public QObject {
    Q_OBJECT

private:
    // Holds the boxes shown so far, as "message: ..." or "error: ..." entries. The recording boxes
    // write here, so the list is kept outside the form and can still be read after the form is
    // gone.
    QStringList shown;
    // These three pointers don't own their objects: the fakes are handed over to the form in
    // init(). They must not be used once the form has been reset.
    RecordingBoxes* boxes = nullptr;
    ScriptedDialog* dialog1 = nullptr;
    ScriptedDialog* dialog2 = nullptr;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QSignalSpy> ended;  // records the form's RunEnded since the last wait for a run
    // A folder of its own for each test row; QTemporaryDir deletes it, with its files, when it is
    // reset.
    std::unique_ptr<QTemporaryDir> dir;

    QString InDir(const QString& name) const { return dir->filePath(name); }

    // Returns what the user can see, to tell that a command changed nothing.
    QStringList Texts() const
    {
        // The order matters to callers that pick entries by index: 0 is Edit1, 1 is Edit2, 2 is
        // Label3, and from 2 on come the labels and the bar.
        return {form->Edit1->text(),  form->Edit2->text(),  form->Label3->text(),
                form->Label4->text(), form->Label5->text(), QString::number(form->ProgressBar1.Position())};
    }

    void Compress(const QString& input, const QString& output)
    {
        // Sets both boxes, clicks the button and returns when the run is over. Callbacks set in
        // boxes->whileOpen therefore run inside this call.
        form->Edit1->setText(input);
        form->Edit2->setText(output);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        WaitForTheRun();
    }

    // Returns whether the run started last has ended, including the dismissal of its error box.
    bool RunHasEnded() const { return !ended->isEmpty(); }

    // A command runs on a worker thread: the click returns at once.
    void WaitForTheRun()
    {
        // The wait keeps the event loop turning, which the worker needs: what it shows has to be
        // delivered on this thread. A run that ended before the wait began counts too, since the
        // spy has been recording since init().
        QTRY_VERIFY_WITH_TIMEOUT(RunHasEnded(), 30000);
        // Without this the next wait would be satisfied by the end of this run and return too
        // early.
        ended->clear();
    }

private slots:
    void init()
    {
        shown.clear();
        dir = std::make_unique<QTemporaryDir>();
        auto recording = std::make_unique<RecordingBoxes>(shown);
        auto scripted1 = std::make_unique<ScriptedDialog>();
        auto scripted2 = std::make_unique<ScriptedDialog>();
        // The plain pointers are taken before the move below, after which the local owners are
        // empty.
        boxes = recording.get();
        dialog1 = scripted1.get();
        dialog2 = scripted2.get();
        form = std::make_unique<TForm1>(std::move(recording), std::move(scripted1), std::move(scripted2));
        // The spy needs a live form, and it is connected before any run can start, so no RunEnded
        // is missed.
        ended = std::make_unique<QSignalSpy>(form.get(), &TForm1::RunEnded);
        form->show();
        // Geometry, focus and input are checked on a window that is really on the screen, so the
        // test starts only once it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        // The spy goes first, while its form still exists. The form goes before the folder,
        // because destroying it ends a command still waiting for a box, and that command may have
        // files there. A test may have reset the form already; resetting it again does nothing.
        ended.reset();
        form.reset();
        dir.reset();
    }

    void initialComponents_data()
    {
        // Rectangles are x, y, width and height inside the window. For a label the width and
        // height are 0 and are not compared.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit1") << "Edit1" << QRect(64, 8, 233, 21) << "C:\\";
        QTest::newRow("Button1") << "Button1" << QRect(304, 8, 27, 23) << "...";
        QTest::newRow("Edit2") << "Edit2" << QRect(64, 32, 233, 21) << "C:\\";
        QTest::newRow("Button2") << "Button2" << QRect(304, 32, 27, 23) << "...";
        QTest::newRow("Button3") << "Button3" << QRect(8, 72, 75, 25) << "Compress";
        QTest::newRow("Button4") << "Button4" << QRect(88, 72, 75, 25) << "Decompress";
        QTest::newRow("Button5") << "Button5" << QRect(256, 72, 75, 25) << "Exit";
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(8, 104, 321, 17) << "";
        // Labels size themselves to their text: only their place is fixed.
        QTest::newRow("Label1") << "Label1" << QRect(8, 16, 0, 0) << "Input file";
        QTest::newRow("Label2") << "Label2" << QRect(8, 40, 0, 0) << "Output file";
        QTest::newRow("Label3") << "Label3" << QRect(8, 128, 0, 0) << "File size:";
        QTest::newRow("Label4") << "Label4" << QRect(8, 144, 0, 0) << "Binary length:";
        QTest::newRow("Label5") << "Label5" << QRect(8, 160, 0, 0) << "Compressed length:";
    }

    void initialComponents()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // The lookup goes by object name, so this also checks that each widget carries the name of
        // its member.
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // Labels leave by the return below: their size is compared with the size hint, as it
        // depends on the font, and not with the table.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->size(), label->sizeHint());
            QCOMPARE(label->text(), text);
            return;
        }
        QCOMPARE(widget->geometry(), geometry);
        // The casts pick the check that suits the widget. The progress bar matches neither, so its
        // row compares the geometry alone and leaves the text empty.
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
    }

    void initialWindow()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Tavrel"));
        QCOMPARE(form->size(), QSize(336, 177));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlags(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->font().pixelSize(), 11);
        // The font family can be checked only where the font is installed; elsewhere Qt picks a
        // substitute. The pixel size above is checked in any case.
        if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
            QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
        // The window's background is expected in the colour of button faces, whatever the palette
        // of the desktop.
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    }

    // Each row ties a path box to the label that names it and to the browse button next to it.
    void namesForAssistiveTechnology_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("input") << "Label1" << "Edit1" << "Button1" << "Choose the input file";
        QTest::newRow("output") << "Label2" << "Edit2" << "Button2" << "Choose the output file";
    }

    void namesForAssistiveTechnology()
    {
        QFETCH(QString, label);
        QFETCH(QString, edit);
        QFETCH(QString, button);
        QFETCH(QString, buttonName);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->findChild<QLineEdit*>(edit));
        QVERIFY(box);
        // Each relation is a pair of an interface and the kind of relation, hence first().first
        // below. Exactly one label may claim the box, or a screen reader would have two names for
        // it.
        const auto labelledBy = box->relations(QAccessible::Label);
        QCOMPARE(labelledBy.size(), 1);
        QCOMPARE(labelledBy.first().first->object(), form->findChild<QLabel*>(label));
        QAccessibleInterface* browse = QAccessible::queryAccessibleInterface(form->findChild<QPushButton*>(button));
        QVERIFY(browse);
        // The button shows "...", which says nothing when read aloud, so its accessible name has
        // to be set apart from its text. The last two checks make sure that this changed neither
        // the visible text nor added a tooltip.
        QCOMPARE(browse->text(QAccessible::Name), buttonName);
        QVERIFY(!browse->text(QAccessible::Description).isEmpty());
        QCOMPARE(form->findChild<QPushButton*>(button)->text(), QStringLiteral("..."));
        QVERIFY(form->findChild<QPushButton*>(button)->toolTip().isEmpty());
    }

    // The frame's top-left corner is at 664,420 in the screen's own pixels, whatever the
    // scale (sizes scale, that position does not), unless the window does not fit there: then
    // it is moved just far enough for all of it to be on the screen. Qt's positions are whole
    // scaled pixels, so at a fractional scale the corner is within half of one of them.
    void placement()
    {
        const QScreen& screen = *form->screen();
        const qreal ratio = screen.devicePixelRatio();
        // The available geometry leaves out panels and docks, and the frame geometry includes the
        // title bar and borders, so the whole frame has to fit in the usable area.
        const QRect room = screen.availableGeometry();
        const QRect frame = form->frameGeometry();
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                       .arg(frame.width()).arg(frame.height())));
        // Taken from the screen's own origin and multiplied by the ratio, the corner is in the
        // screen's pixels. At a ratio of 1.5, x = 664 would be 442.67 scaled pixels; the nearest
        // whole one, 443, gives 664.5, which is 0.5 off and within the 0.75 allowed.
        const QPointF corner = QPointF(frame.topLeft() - screen.geometry().topLeft()) * ratio;
        const QPointF wanted(664, 420);
        // The two directions are judged apart, since a window may fit across and not down. On a
        // screen 800 pixels wide at a ratio of 1, 664 plus a width of at least 336 is 1000 or
        // more, so the right edges are compared instead.
        const bool fitsAcross = wanted.x() + frame.width() * ratio <= room.width() * ratio;
        const bool fitsDown = wanted.y() + frame.height() * ratio <= room.height() * ratio;
        if (fitsAcross)
            QVERIFY(qAbs(corner.x() - wanted.x()) <= ratio / 2);
        else
            QVERIFY(qAbs(frame.right() - room.right()) <= 1);
        if (fitsDown)
            QVERIFY(qAbs(corner.y() - wanted.y()) <= ratio / 2);
        else
            QVERIFY(qAbs(frame.bottom() - room.bottom()) <= 1);
    }

    void initialProgressBarIsEmpty()
    {
        const auto& bar = form->ProgressBar1;
        QCOMPARE(bar.Min(), 1);
        QCOMPARE(bar.Max(), 100);
        // The range starts at 1, so a position of 1 is an empty bar, which the widget has to draw
        // as its own minimum.
        QCOMPARE(bar.Position(), 1);
        QCOMPARE(bar.Step(), 1);
        QCOMPARE(bar.Widget()->value(), bar.Widget()->minimum());
        QVERIFY(!bar.Widget()->isTextVisible());
    }

    void focusStartsInEdit1AndTabFollowsTheOrder()
    {
        // Keyboard focus exists only in an active window, so the test activates it and waits
        // before asking for the focus widget.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Edit1 stands at both ends of the list, so the last Tab has to wrap round from Button5.
        const QList<QWidget*> order = {form->Edit1,   form->Button1, form->Edit2, form->Button2,
                                       form->Button3, form->Button4, form->Button5, form->Edit1};
        QCOMPARE(QApplication::focusWidget(), order.first());
        // The whole text is selected at the start, so typing replaces it.
        QCOMPARE(form->Edit1->selectedText(), QStringLiteral("C:\\"));
        for (qsizetype i = 1; i < order.size(); ++i) {
            // The key goes to whatever holds the focus at that moment, so each step builds on the
            // one before; the first entry was checked above and the loop starts at 1.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
    }

    void enterClicksTheFocusedButton()
    {
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Button1->setFocus();
        // Space presses a Qt button by default, while Return depends on the button being a default
        // or auto-default one. One button is tried with each key, and each dialog must have opened
        // exactly once.
        QTest::keyClick(form->Button1, Qt::Key_Return);
        form->Button2->setFocus();
        QTest::keyClick(form->Button2, Qt::Key_Space);
        QCOMPARE(dialog1->executed, 1);
        QCOMPARE(dialog2->executed, 1);
    }

    void compressShowsLengthsAndWritesTokens_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("binaryLength");
        QTest::addColumn<QString>("compressedLength");
        QTest::addColumn<QByteArray>("output");
        // The binary length is nine times the input: 9 * 12 = 108 and 9 * 22 = 198. The figure in
        // brackets is the binary length less the compressed one: 108 - 81 = 27 here, 198 - 151 =
        // 47 in the next row, and 108 - 321 = -213 for the bytes 0x55.
        QTest::newRow("12 zero bytes") << QByteArray(12, '\0') << "Binary legth: 108"
                                       << "Compressed length: 81 (27%)" << ZeroBytesTokens(12);
        QTest::newRow("22 zero bytes") << QByteArray(22, '\0') << "Binary legth: 198"
                                       << "Compressed length: 151 (47%)" << ZeroBytesTokens(22);
        // An empty output column means that the content is not compared; the length of the file
        // still is, against the label.
        QTest::newRow("12 bytes 0x55") << QByteArray(12, '\x55') << "Binary legth: 108"
                                       << "Compressed length: 321 (-213%)" << QByteArray();
        QTest::newRow("empty") << QByteArray() << "Binary legth: 0" << "Compressed length: 0 (0%)" << QByteArray();
    }

    void compressShowsLengthsAndWritesTokens()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, binaryLength);
        QFETCH(QString, compressedLength);
        QFETCH(QByteArray, output);
        WriteAll(InDir("in.bin"), input);
        // The old content is longer than any result in the table, the longest being 321 bytes, so
        // leftovers of it would show in the size.
        WriteAll(InDir("out.txt"), QByteArray(4000, 'x'));  // it is replaced whole, not appended to
        // Taken before the first run, while Label5 still has its short starting text, to show
        // later that the label grew with its text.
        const QSize labelSize = form->Label5->size();

        // The second run starts from the labels, the bar and the output file that the first one
        // left, and must give the same result.
        for (int run = 0; run < 2; ++run) {
            shown.clear();
            Compress(InDir("in.bin"), InDir("out.txt"));
            QCOMPARE(shown, QStringList{"message: Done"});
            QCOMPARE(boxes->windows.last(), form.get());  // the box is modal to the window
            QCOMPARE(form->Label4->text(), binaryLength);
            QCOMPARE(form->Label5->text(), compressedLength);
            const QByteArray written = ReadAll(InDir("out.txt"));
            if (!output.isEmpty())
                QCOMPARE(written, output);
            // The third word of the label is the number: "Compressed length: 81 (27%)" split at
            // spaces gives "81" at index 2. The length shown must be the size of the file on disk,
            // line ends included.
            QCOMPARE(QString::number(written.size()), compressedLength.section(' ', 2, 2));
        }
        QVERIFY(form->Label5->width() > labelSize.width());
        QCOMPARE(form->Label5->size(), form->Label5->sizeHint());
        // The top of the range is the binary length, for example 108 for 12 bytes. An empty input
        // makes it 0, below the minimum of 1, so that row also covers a range turned upside down.
        QCOMPARE(form->ProgressBar1.Max(), 9 * input.size());
        QCOMPARE(form->ProgressBar1.Position(), 1);  // 0 is clamped to the minimum: the bar is empty
        QCOMPARE(form->ProgressBar1.Widget()->value(), form->ProgressBar1.Widget()->minimum());
        // Qt draws a bar with both limits at 0 as busy, moving without end, so the widget needs a
        // real range even when the input is empty.
        QVERIFY(form->ProgressBar1.Widget()->maximum() > form->ProgressBar1.Widget()->minimum());  // the bar isn't busy
        QCOMPARE(ReadAll(InDir("in.bin")), input);
    }

    void theBarSweepsOnceAcrossTheRun_data()
    {
        QTest::addColumn<bool>("failsBeforeWriting");
        QTest::newRow("Done") << false;
        QTest::newRow("an output that can't be created") << true;
    }

    // Compress tells how far measuring and then writing got, each of its 1000 bytes; the window
    // shows one sweep over the bit text: the first tenth while measuring, the rest while writing,
    // full once the text is in place, empty only at the end of the run. The command waits for
    // the test to look at the bar each time it shows a length (which comes after the bar).
    void theBarSweepsOnceAcrossTheRun()
    {
        QFETCH(bool, failsBeforeWriting);
        // The box has to stay open until Dismiss(), so that the bar can be read while it is on the
        // screen.
        boxes->keepOpen = true;
        // The worker numbers each stop and waits here until the test has seen that number. It is
        // atomic because the two threads share it.
        std::atomic<int> looked = 0;
        form->Run([&](const tavrel::CommandRequest& request, tavrel::CompressView& view) {
            using tavrel::Phase;
            int looks = 0;
            const auto pause = [&] {
                // The number of the stop goes into Label5, which is how the test tells which stop
                // the worker has reached.
                view.ShowCompressedLength(++looks, 0);
                // The check for a cancel lets the worker leave this loop if the window goes away
                // before the test has looked.
                while (looked < looks && !request.cancel->Cancelled())
                    std::this_thread::yield();
            };
            // The positions then run from 1 to 1001, a span of 1000: measuring takes the first 100
            // steps and writing the other 900.
            view.ShowBinaryLength(1001);  // the bar's range is the bit text's
            view.ShowProgress({Phase::Measure, 0, 1000});
            view.ShowProgress({Phase::Measure, 500, 1000});
            pause();
            // Three reports come without a pause between them, and the bar must end up at 101, the
            // end of the first tenth, after the last.
            view.ShowProgress({Phase::Measure, 999, 1000});
            view.ShowProgress({Phase::Measure, 1000, 1000});
            view.ShowProgress({Phase::Measure, 1000, 1000, true});
            pause();
            // Measuring is complete at this point and nothing has been written, which is where a
            // real run would open its output. The window has to turn the exception into an error
            // box, with EACCES worded as "Permission denied."
            if (failsBeforeWriting)
                throw tavrel::PlatformError(tavrel::PlatformError::Kind::CannotCreate, tavrel::Concern::Output, EACCES,
                                            {"out", "out"});
            view.ShowProgress({Phase::Write, 0, 1000});
            view.ShowProgress({Phase::Write, 500, 1000});
            pause();
            view.ShowProgress({Phase::Write, 1000, 1000});
            pause();
            view.ShowProgress({Phase::Write, 1000, 1000, true});
            pause();
            view.ShowMessage(tavrel::Message::Done);
        });
        // Half of measuring is 1 + 100 / 2 = 51 and all of it is 101; half of writing is 101 + 900
        // / 2 = 551. With the last byte written the bar stands at 1000, one short of full, and
        // reaches 1001 when the finished flag arrives. The final 1 is the bar emptied for the box.
        const QList<std::int64_t> expected = failsBeforeWriting ? QList<std::int64_t>{51, 101, 1}
                                                                : QList<std::int64_t>{51, 101, 551, 1000, 1001, 1};
        QList<std::int64_t> seen;
        for (int look = 1; look < expected.size(); ++look) {
            // As the label changes after the bar, the position read next already belongs to this
            // stop.
            QTRY_COMPARE_WITH_TIMEOUT(form->Label5->text(), QStringLiteral("Compressed length: %1 (0%)").arg(look), 30000);
            seen.append(form->ProgressBar1.Position());
            // Lets the worker go on to the next stop; writing this before the position is read
            // could make the bar move under the test.
            looked = look;
        }
        // The run's box opens over an empty bar.
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Open(), 30000);
        seen.append(form->ProgressBar1.Position());
        QCOMPARE(shown, QStringList{failsBeforeWriting ? "error: Cannot create file \"out\". Permission denied."
                                                       : "message: Done"});
        boxes->Dismiss();
        // The run isn't over when its box opens: the worker goes on once the box is dismissed, so
        // that comes first and the wait second.
        WaitForTheRun();
        QCOMPARE(seen, expected);
        QCOMPARE(form->ProgressBar1.Widget()->value(), form->ProgressBar1.Widget()->minimum());
    }

    // A run that fails while measuring leaves the bar where it got; the next run starts from an
    // empty bar, not from there.
    void aRunAfterOneThatFailedWhileMeasuringStartsEmpty()
    {
        using tavrel::Phase;
        form->Run([&](const tavrel::CommandRequest&, tavrel::CompressView& view) {
            view.ShowBinaryLength(1001);
            view.ShowProgress({Phase::Measure, 0, 1000});
            // Half of the measuring in a range from 1 to 1001 puts the bar at 51, and this is
            // where it has to stay after the failure.
            view.ShowProgress({Phase::Measure, 500, 1000});
            view.ShowCompressedLength(0, 0);  // sends the bar first
            throw tavrel::PlatformError(tavrel::PlatformError::Kind::Read, tavrel::Concern::Input);
        });
        WaitForTheRun();
        QCOMPARE(form->ProgressBar1.Position(), 51);
        std::atomic<bool> looked = false;
        form->Run([&](const tavrel::CommandRequest& request, tavrel::CompressView& view) {
            view.ShowBinaryLength(1001);
            view.ShowProgress({Phase::Measure, 0, 1000});
            view.ShowCompressedLength(1, 0);
            // Holds the worker after its first report, so that the test can read the bar at 0
            // bytes measured before it moves on.
            while (!looked && !request.cancel->Cancelled())
                std::this_thread::yield();
            view.ShowProgress({Phase::Measure, 100, 1000});
            view.ShowCompressedLength(2, 0);
        });
        QTRY_COMPARE_WITH_TIMEOUT(form->Label5->text(), QStringLiteral("Compressed length: 1 (0%)"), 30000);
        // The first report of the new run has to take the bar from 51 back to 1, before any byte
        // is measured.
        QCOMPARE(form->ProgressBar1.Position(), 1);
        looked = true;
        WaitForTheRun();
        // 100 of 1000 bytes measured is a tenth of the first tenth: 1 + 100 / 10 = 11. A start
        // left at 51 could not give this.
        QCOMPARE(form->ProgressBar1.Position(), 11);
    }

    // In a real run the drawn bar never goes back until it empties, at the end, once it is full.
    void theBarOfARealRunNeverGoesBackBeforeItsEnd()
    {
        // Three MiB of input give the run enough work to report its progress along the way.
        WriteAll(InDir("in.bin"), QByteArray(3 << 20, '\x5a'));
        QList<int> drawn;
        // Records what is drawn and not what the command reports: the signal comes only when the
        // widget's value changes.
        connect(form->ProgressBar1.Widget(), &QProgressBar::valueChanged, form.get(),
                [&](int value) { drawn.append(value); });
        Compress(InDir("in.bin"), InDir("out.txt"));
        QCOMPARE(shown, QStringList{"message: Done"});
        QVERIFY(drawn.size() >= 2);
        // The last two entries are the full bar and then the emptied one. The drop to the minimum
        // is the one step back allowed, so the sort check leaves out the last entry.
        QCOMPARE(drawn.last(), form->ProgressBar1.Widget()->minimum());
        QCOMPARE(drawn[drawn.size() - 2], form->ProgressBar1.Widget()->maximum());
        QVERIFY2(std::is_sorted(drawn.begin(), drawn.end() - 1), qPrintable(QString::number(drawn.size())));
    }

    void compressWithoutAnInputFileChangesNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("untouched boxes") << "C:\\";
        QTest::newRow("a folder") << ".";
        QTest::newRow("no such file") << "missing.bin";
    }

    void compressWithoutAnInputFileChangesNothing()
    {
        QFETCH(QString, input);
        // The text the box starts with is used as it stands; the other rows name something in the
        // test's folder, and "." is that folder itself.
        const QString path = input == "C:\\" ? input : InDir(input);
        form->Edit1->setText(path);
        const QStringList before = Texts();
        // The button is clicked directly, because Compress() would rewrite Edit2 after the
        // snapshot was taken.
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        WaitForTheRun();
        QCOMPARE(shown, QStringList{"message: Input file does not exist!"});
        QCOMPARE(Texts(), before);
    }

    void compressFailureShowsTheErrorReport_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "missing/out.txt" << "No such file or directory.";
        // Using the input as the output must be refused before the file is opened for writing,
        // which would empty it; the check of in.bin below relies on this.
        QTest::newRow("the input itself")
            << "in.bin" << "The process cannot access the file because it is being used by another process.";
    }

    void compressFailureShowsTheErrorReport()
    {
        QFETCH(QString, output);
        QFETCH(QString, reason);
        const QByteArray input(12, '\0');
        WriteAll(InDir("in.bin"), input);
        Compress(InDir("in.bin"), InDir(output));
        // The report names the file by its full path, built here in the same way as the path typed
        // in the box.
        const QString absolute = QDir(dir->path()).absoluteFilePath(output);
        QCOMPARE(shown, QStringList{"error: Cannot create file \"" + absolute + "\". " + reason});
        QCOMPARE(boxes->windows, QList<QWidget*>{form.get()});
        // Both lengths are on show although the output failed: the input is measured before the
        // output is created. The figures are those of 12 zero bytes, 108 and 81.
        QCOMPARE(form->Label4->text(), QStringLiteral("Binary legth: 108"));
        QCOMPARE(form->Label5->text(), QStringLiteral("Compressed length: 81 (27%)"));
        QCOMPARE(ReadAll(InDir("in.bin")), input);
        QVERIFY(form->isVisible());
    }

    void browseForTheInputShowsItsSize_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("label3");
        QTest::newRow("5 bytes") << QByteArray("12345") << "five.bin" << "File size: 5 bytes";
        QTest::newRow("empty") << QByteArray() << "empty.bin" << "File size: 0 bytes";
        // An empty name stands for a file that isn't there, as when the user types a new name in
        // the dialog. It counts as 0 bytes and raises no message.
        QTest::newRow("no such file") << QByteArray() << "" << "File size: 0 bytes";
    }

    void browseForTheInputShowsItsSize()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, picked);
        QFETCH(QString, label3);
        const QString path = InDir(picked.isEmpty() ? QStringLiteral("typed name.bin") : picked);
        // Skipped for the row without a file, so that its path, which has a space in it, names
        // nothing.
        if (!picked.isEmpty())
            WriteAll(path, content);
        // The scripted dialog hands this path back as the user's choice when the button opens it.
        dialog1->answer = path;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(dialog1->executed, 1);
        QCOMPARE(form->Edit1->text(), path);
        QCOMPARE(form->Label3->text(), label3);
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());
        QVERIFY(shown.isEmpty());
    }

    void browseForTheOutputSetsOnlyItsBox()
    {
        dialog2->answer = InDir("out.txt");
        const QStringList before = Texts();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(form->Edit2->text(), InDir("out.txt"));
        // The first two entries are the path boxes, so this compares the three labels and the bar.
        // No size is shown for an output, and choosing one doesn't create it.
        QCOMPARE(Texts().mid(2), before.mid(2));
        QVERIFY(!QFile::exists(InDir("out.txt")));
    }

    void cancelledBrowseChangesNothing()
    {
        // The dialogs are given no answer, which they return as a cancel. The counts show that
        // both did open, so the unchanged window isn't the result of a click that was lost.
        const QStringList before = Texts();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(dialog1->executed, 1);
        QCOMPARE(dialog2->executed, 1);
        QCOMPARE(Texts(), before);
    }

    void fileSizeLabelOutlivesCompressions()
    {
        WriteAll(InDir("in.bin"), QByteArray(12, '\0'));
        dialog1->answer = InDir("in.bin");
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        Compress(InDir("in.bin"), InDir("out.txt"));
        // The second run fails for want of an input, so the size label is tried against a run that
        // succeeds and one that stops early.
        Compress(InDir("missing.bin"), InDir("out.txt"));
        QCOMPARE(form->Label3->text(), QStringLiteral("File size: 12 bytes"));
    }

    void droppedFiles_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("urls");  // "<dir>" stands for the test's folder
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("taken");       // holds the action, or 0 for a refusal
        QTest::addColumn<QByteArray>("named");  // holds the name of the file taken, as bytes
        // Actions travel through the table as plain integers, which leaves 0 free to mean a
        // refusal.
        const int all = int(kFileManagerActions);
        const QByteArray in = "in.bin";
        for (const QString box : {"Edit1", "Edit2"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", qPrintable(box), name);
            };
            row("one file") << box << QStringList{"in.bin"} << "" << all << int(Qt::CopyAction) << in;
            // A copy is preferred when it is offered, and a link is good enough. A move is not:
            // accepting it would tell the source that it may remove its file.
            row("one file to link") << box << QStringList{"in.bin"} << "" << int(Qt::LinkAction)
                                    << int(Qt::LinkAction) << in;
            row("one file to move") << box << QStringList{"in.bin"} << "" << int(Qt::MoveAction) << 0 << in;
            row("a folder") << box << QStringList{"folder"} << "" << all << 0 << in;
            row("two files") << box << QStringList{"in.bin", "other.bin"} << "" << all << 0 << in;
            row("a web address") << box << QStringList{"http://example.com/in.bin"} << "" << all << 0 << in;
            // Text is not a list of files, even when it reads like a file address, so a box must
            // not take it.
            row("text naming a file") << box << QStringList() << "file:///tmp/in.bin" << all << 0 << in;
            row("a file on localhost") << box << QStringList{"file://localhost<dir>/in.bin"} << "" << all
                                       << int(Qt::CopyAction) << in;
            row("a file on another machine") << box << QStringList{"file://example.com<dir>/in.bin"} << "" << all << 0
                                             << in;
            // A NUL would name another file, the one before it.
            row("a NUL in the name") << box << QStringList{"file://<dir>/in.bin%00.tokens"} << "" << all << 0 << in;
            // %E9 is one byte that is not valid UTF-8 on its own, so the name has to get through
            // from the address to the file without being decoded and encoded again.
            row("a Latin-1 name") << box << QStringList{"file://<dir>/caf%E9.bin"} << "" << all << int(Qt::CopyAction)
                                  << QByteArray("caf\xE9.bin");
        }
    }

    // A drop on Edit1 shows the file's size, as browsing for it does.
    void droppedFiles()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, urls);
        QFETCH(QString, text);
        QFETCH(int, offered);
        QFETCH(int, taken);
        QFETCH(QByteArray, named);
        WriteAll(InDir("in.bin"), "12345");
        WriteAll(InDir("other.bin"), "1");
        const QByteArray folder = dir->path().toUtf8();
        const QByteArray latin1 = folder + "/caf\xE9.bin";
        // Created with the system call, which takes the name as bytes; a name held as a QString
        // would be encoded anew and could end up as another file.
        const int created = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(created >= 0);
        QCOMPARE(::write(created, "123", 3), 3);
        ::close(created);
        QVERIFY(QDir(dir->path()).mkdir("folder"));
        QMimeData data;
        QList<QUrl> dropped;
        // Entries with a colon are complete addresses, in which the folder is filled in; the
        // others are plain names in the test's folder.
        for (const QString& url : urls)
            dropped.append(url.contains(':') ? QUrl(QString(url).replace("<dir>", dir->path())) : QUrl::fromLocalFile(InDir(url)));
        if (!dropped.isEmpty())
            data.setUrls(dropped);
        if (!text.isEmpty())
            data.setText(text);
        auto* edit = form->findChild<QLineEdit*>(box);
        const QStringList before = Texts();

        const std::optional<Qt::DropAction> action = Drop(edit, data, Qt::DropActions(offered));

        QCOMPARE(action ? int(*action) : 0, taken);
        QStringList expected = before;
        // A refused drop must leave the window as it was, so the expected texts are changed only
        // for a drop that was taken.
        if (taken != 0) {
            // The index follows Texts(): 0 for Edit1 and 1 for Edit2. WindowText turns the bytes
            // of the path into the text a box shows for them, which matters for the Latin-1 name.
            expected[box == "Edit1" ? 0 : 1] = tavrel::WindowText((folder + "/" + named).toStdString());
            if (box == "Edit1")
                expected[2] = named == "in.bin" ? "File size: 5 bytes" : "File size: 3 bytes";
        }
        QCOMPARE(Texts(), expected);
        QCOMPARE(dialog1->executed + dialog2->executed, 0);
    }

    // A leading "~/" names the home folder unless a folder "~" is in the current one; a name that
    // is not UTF-8 reaches the file as it is.
    void boxesNameTheirFiles_data()
    {
        QTest::addColumn<bool>("tildeFolder");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("inputFile");  // holds where the input is, under the test's folder
        QTest::newRow("home") << false << "~/in.bin" << QByteArray("home/in.bin");
        QTest::newRow("a folder named ~") << true << "~/in.bin" << QByteArray("here/~/in.bin");
        // The text is left empty because the name can't be written as ordinary text; the test
        // makes it from the bytes of the path.
        QTest::newRow("a Latin-1 name") << false << "" << QByteArray("here/caf\xE9.bin");
    }

    void boxesNameTheirFiles()
    {
        QFETCH(bool, tildeFolder);
        QFETCH(QString, input);
        QFETCH(QByteArray, inputFile);
        const QByteArray folder = dir->path().toUtf8();
        // "home" will play the home folder and "here" the current one, so that a "~" in either
        // place can be told apart.
        QVERIFY(QDir(dir->path()).mkpath("home") && QDir(dir->path()).mkpath("here"));
        if (tildeFolder)
            QVERIFY(QDir(InDir("here")).mkdir("~"));
        const QByteArray inputPath = folder + "/" + inputFile;
        const int created = ::open(inputPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(created >= 0);
        // Twelve zero bytes, so the output to look for is ZeroBytesTokens(12).
        QCOMPARE(::write(created, std::string(12, '\0').data(), 12), 12);
        ::close(created);
        const QByteArray home = qgetenv("HOME");
        const QString current = QDir::currentPath();
        qputenv("HOME", folder + "/home");
        QDir::setCurrent(InDir("here"));
        // The home folder and the current folder belong to the whole process. The guard puts them
        // back even when a check below leaves the test early; otherwise later tests would run with
        // folders that have been deleted.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            QDir::setCurrent(current);
        });
        const QString typed = input.isEmpty() ? tavrel::WindowText(inputPath.toStdString()) : input;
        Compress(typed, QStringLiteral("~/out.txt"));
        QCOMPARE(shown, QStringList{"message: Done"});
        // The output was typed as "~/out.txt", so it follows the same rule as the input: it lands
        // in "here/~" when that folder exists and in the home folder when not.
        QCOMPARE(ReadAll(InDir(tildeFolder ? "here/~/out.txt" : "home/out.txt")), ZeroBytesTokens(12));
    }

    void decompressDoesNothing()
    {
        // The button starts no run, so there is nothing to wait for: the window is compared as
        // soon as the click returns.
        const QStringList before = Texts();
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QCOMPARE(Texts(), before);
        QVERIFY(shown.isEmpty());
        QCOMPARE(dialog1->executed + dialog2->executed, 0);
        QVERIFY(form->isVisible());
    }

    void exitAndCloseButtonEndTheProgram_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("Exit") << true;
        QTest::newRow("close button") << false;
    }

    void exitAndCloseButtonEndTheProgram()
    {
        QFETCH(bool, exitButton);
        // A timer of 0 fires once exec() below is processing events. Closing the window before
        // that would come too early for the loop to end by it.
        QTimer::singleShot(0, form.get(), [&] {
            if (exitButton)
                QTest::mouseClick(form->Button5, Qt::LeftButton);
            else
                form->close();
        });
        QTimer hang;  // ends the loop with 1 should the window stay open
        hang.callOnTimeout([] { QCoreApplication::exit(1); });
        hang.start(30000);
        // The 0 shows that the loop ended because the window closed, since the guard timer would
        // have ended it with 1.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!form->isVisible());
    }

    void windowTakesNoInputWhileCompressing()
    {
        WriteAll(InDir("in.bin"), QByteArray(12, '\0'));
        // Gives the dialog an answer, so that a click getting through would be seen both in its
        // count and in Edit1.
        dialog1->answer = InDir("other.bin");
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(InDir("in.bin"))});
        std::optional<Qt::DropAction> dropTaken;
        // Runs while the run's box is open and tries the mouse, the keyboard and a drop in turn.
        boxes->whileOpen = [&] {
            QTest::mouseClick(form->Button1, Qt::LeftButton);
            QTest::keyClicks(form->Edit2, "typed");
            dropTaken = Drop(form->Edit2, dropped, kFileManagerActions);
        };
        Compress(InDir("in.bin"), InDir("out.txt"));
        // Input that was only held back, and not dropped, would be delivered here and show up in
        // the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList{"message: Done"});
        QVERIFY(form->isVisible());
        QVERIFY(!dropTaken);
        QCOMPARE(dialog1->executed, 0);
        QCOMPARE(form->Edit2->text(), InDir("out.txt"));

        // The callback refers to locals of this test, so it is removed once it has served. The
        // click after it shows that the window takes input again.
        boxes->whileOpen = nullptr;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(dialog1->executed, 1);
    }

    void busyPointerUntilTheWorkIsOver_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("Done") << false;
        QTest::newRow("error report") << true;
    }

    // The pointer over the window, its boxes and buttons is the busy one while the command
    // works, and the usual one from the moment its box opens, "Done" or the error report.
    void busyPointerUntilTheWorkIsOver()
    {
        QFETCH(bool, fails);
        const auto pointers = [this] {
            // The window, a path box and a button are looked at apart, since each widget can have
            // a pointer of its own: a path box usually shows the text one.
            return QList<Qt::CursorShape>{form->cursor().shape(), form->Edit1->cursor().shape(),
                                          form->Button3->cursor().shape()};
        };
        const QList<Qt::CursorShape> usual{Qt::ArrowCursor, Qt::IBeamCursor, Qt::ArrowCursor};
        QCOMPARE(pointers(), usual);
        QList<Qt::CursorShape> whileOpen;
        // Takes the pointers at the moment the box is open, when the work is over but the run has
        // not yet ended.
        boxes->whileOpen = [&] { whileOpen = pointers(); };
        std::atomic<bool> looked = false;
        form->Run([&](const tavrel::CommandRequest&, tavrel::CompressView& view) {
            // Keeps the command at work until the test has looked, so the busy pointer can't be
            // gone before it is read.
            while (!looked) {
                view.KeepAlive();
                std::this_thread::yield();
            }
            if (fails)
                throw tavrel::PlatformError(tavrel::PlatformError::Kind::Write, tavrel::Concern::Output);
            view.ShowMessage(tavrel::Message::Done);
        });
        // Read straight after Run() returns, without processing events: the pointer has to change
        // as part of starting the run.
        QCOMPARE(pointers(), QList<Qt::CursorShape>(3, Qt::WaitCursor));
        looked = true;
        WaitForTheRun();
        QCOMPARE(shown, QStringList{fails ? "error: Stream write error." : "message: Done"});
        QCOMPARE(whileOpen, usual);
        QCOMPARE(pointers(), usual);
    }

    // A close while a file dialog is open waits for it; what was picked still goes in the box.
    void closeWhileBrowsing()
    {
        dialog1->answer = InDir("in.bin");
        // Starts as true, so the check below also fails if the dialog never ran the callback.
        bool closed = true;
        dialog1->whileOpen = [&] { closed = form->close(); };
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!closed);
        QCOMPARE(form->Edit1->text(), InDir("in.bin"));
        // The close was refused while the dialog was open but not forgotten: the window has gone
        // by the time the click returns.
        QVERIFY(!form->isVisible());
    }

    // What a command shows reaches the window in the order it was shown, the bar before the
    // text that follows it: at each redraw of the bar, Label5 holds the text sent just before,
    // and the bar is emptied before the box opens. A message keeps the command waiting until its
    // box is dismissed.
    void viewCallsArriveInOrder()
    {
        constexpr int kSteps = 200;
        boxes->keepOpen = true;
        QList<std::pair<QString, int>> seen;
        // Pairs each redraw with the text Label5 holds at that moment, which shows in what order
        // the two arrived.
        connect(form->ProgressBar1.Widget(), &QProgressBar::valueChanged, form.get(),
                [&](int value) { seen.append({form->Label5->text(), value}); });
        std::atomic<bool> pastTheBox = false;
        form->Run([&](const tavrel::CommandRequest&, tavrel::CompressView& view) {
            // Measuring has a tenth of the bar: each byte measured is one step of it.
            view.ShowBinaryLength(10 * kSteps + 1);
            for (int i = 1; i <= kSteps; ++i) {
                view.ShowProgress({tavrel::Phase::Measure, i, kSteps, i == kSteps});
                view.ShowCompressedLength(i, 0);
            }
            view.ShowMessage(tavrel::Message::Done);
            pastTheBox = true;
            view.ShowBinaryLength(7);
        });
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Open(), 30000);
        const auto label = [](int i) { return QStringLiteral("Compressed length: %1 (0%)").arg(i); };
        // The drawn value counts from 0, so step i draws i. The text for it arrives afterwards, so
        // the redraw of step i sees the label of step i - 1, and the first one sees the starting
        // text. The 200 steps and the emptying make 201 entries.
        QList<std::pair<QString, int>> expected{{"Compressed length:", 1}};
        for (int i = 1; i < kSteps; ++i)
            expected.append({label(i), i + 1});
        // The bar is emptied after the last text has arrived and before the box opens, so this
        // pair is already there while the box is up.
        expected.append({label(kSteps), 0});
        QCOMPARE(seen, expected);
        QCOMPARE(form->Label4->text(), QStringLiteral("Binary legth: 2001"));
        QCOMPARE(shown, QStringList{"message: Done"});
        QTest::qWait(100);  // gives the worker time to go on, were it not waiting
        QVERIFY(!pastTheBox);
        QVERIFY(!RunHasEnded());

        boxes->Dismiss();
        WaitForTheRun();
        QVERIFY(pastTheBox);
        // The 7 was shown after the message, so it can reach the label only once the box has been
        // dismissed.
        QCOMPARE(form->Label4->text(), QStringLiteral("Binary legth: 7"));
    }

    void closeCancelsTheRun_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("close") << false;
        // Input to the busy window is dropped: Exit has no effect until the run is cancelled.
        QTest::newRow("Exit, then close") << true;
    }

    // A close during a run cancels its request, which the command looks at between blocks, and
    // waits for the worker to end: nothing is reported and the window closes.
    void closeCancelsTheRun()
    {
        QFETCH(bool, exitButton);
        std::atomic<int> keptAlive = 0;
        std::atomic<bool> unwound = false;
        form->Run([&](const tavrel::CommandRequest& request, tavrel::CompressView& view) {
            // A shared_ptr runs its deleter even when the pointer it holds is null, so this sets
            // the flag when the command's stack is unwound by the exception.
            const std::shared_ptr<void> onUnwinding(nullptr, [&](void*) { unwound = true; });
            for (std::int64_t done = 0;; ++done) {
                view.ShowProgress({tavrel::Phase::Measure, done, -1});
                view.KeepAlive();
                // The command has no end of its own: without the cancel it would go on for ever.
                if (request.cancel->Cancelled())
                    throw tavrel::CommandCancelled();
                ++keptAlive;
            }
        });
        // Makes sure that the command is in its loop, so that the close meets a run at work and
        // not one about to start.
        QTRY_VERIFY_WITH_TIMEOUT(keptAlive > 0, 30000);
        if (exitButton) {
            QTest::mouseClick(form->Button5, Qt::LeftButton);
            QVERIFY(form->isVisible());
            QVERIFY(!RunHasEnded());
        }
        QVERIFY(form->close());
        // Checked without a further wait: when close() returns, the command has already left its
        // stack and RunEnded has been sent.
        QVERIFY(unwound);
        QVERIFY(!form->isVisible());
        QVERIFY(RunHasEnded());
        QVERIFY(shown.isEmpty());
    }

    // A run blocked in a call that ignores the cancel (a write to a reader that stopped reading)
    // doesn't hold the window: the close returns with the window gone, and the program is told
    // to end at once rather than wait for the run.
    void closeLeavesABlockedRunBehind()
    {
        std::promise<void> release;
        // The command gets its own copy of the future, while the test keeps the promise and
        // decides when the blocking call returns.
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> started = false;
        form->Run([&started, released](const tavrel::CommandRequest&, tavrel::CompressView&) {
            started = true;
            // Never looks at the request, so a cancel can't end it.
            released.wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(started, 30000);
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        // This is how the program learns that a worker is still running and that it should not
        // wait for it.
        QVERIFY(form->RunAbandoned());
        release.set_value();  // the call returns at last, so that the test can end
    }

    // A window going away while its command waits for a box ends the wait and the worker.
    void windowGoesWhileABoxWaits()
    {
        boxes->keepOpen = true;
        std::atomic<bool> pastTheBox = false;
        form->Run([&](const tavrel::CommandRequest&, tavrel::CompressView& view) {
            view.ShowMessage(tavrel::Message::Done);
            pastTheBox = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Open(), 30000);
        // Destroys the form, and with it the fakes, while the box is still open; boxes and the
        // dialogs must not be touched after this.
        form.reset();
        // Read without a wait: the worker is done when the destructor returns, and the message
        // call came back to the command instead of throwing.
        QVERIFY(pastTheBox);
    }

    void closeWhileACommandShowsABox_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("box");
        QTest::newRow("Done") << "in.bin" << "out.txt" << "message: Done";
        QTest::newRow("no input file") << "missing.bin" << "out.txt" << "message: Input file does not exist!";
        QTest::newRow("error report") << "in.bin" << "missing/out.txt"
                                      << "error: Cannot create file \"%1\". No such file or directory.";
    }

    // The window stays while its box is open and closes once it is dismissed.
    void closeWhileACommandShowsABox()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, box);
        WriteAll(InDir("in.bin"), QByteArray(12, '\0'));
        // Both flags start with the value that fails the checks, so a box that never opened is
        // noticed as well.
        bool closed = true;
        bool visibleWhileOpen = false;
        boxes->whileOpen = [&] {
            closed = form->close();
            visibleWhileOpen = form->isVisible();
        };
        Compress(InDir(input), InDir(output));
        // Only the error report has a place for the path, and it is filled with the full name of
        // the output.
        QCOMPARE(shown, QStringList{box.contains("%1") ? box.arg(InDir(output)) : box});
        // The close asked for inside the box is put off, not lost: it is refused there and has
        // been carried out by the time Compress() returns.
        QVERIFY(!closed);
        QVERIFY(visibleWhileOpen);
        QVERIFY(!form->isVisible());
    }
};

// Provides main() with a QApplication and runs the slots above. The include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
