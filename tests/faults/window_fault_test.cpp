// These tests click fault table rows through the real main window and check the one box the
// user sees (the error report adds its full stop), the labels, the bar and the disk afterwards;
// then the window must go on and compress a good file.
#include "address_space.h"
#include "child_process.h"
#include "disk_check.h"
#include "expected_texts.h"
#include "fakes.h"
#include "file_system_faults.h"
#include "files/file_descriptor.h"
#include "form/form1.h"
#include "locks.h"
#include "platform/engine_text.h"
#include "platform/thread_room.h"
#include "sandbox.h"
#include "token_codec.h"

#include "compress.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrel::test {
namespace {

struct WindowCase {
    std::string input;
    std::string output;
    std::optional<std::string> rendered{};  // holds the bytes rendered, when the lengths get shown
    std::string box{};                      // holds the one box the user sees
    Output after = Output::Absent;
    std::vector<FileDescriptor> held{};     // holds files another holder keeps open
};

struct WindowRow {
    const char* name;
    std::function<WindowCase(Sandbox&)> arrange;
};

// This variable names the folder of the out-of-memory run.
constexpr const char* kOutOfMemoryRun = "TAVREL_OUT_OF_MEMORY_RUN";
constexpr const char* kThreadLimitRun = "TAVREL_THREAD_LIMIT_RUN";

const std::string kBusy = "The process cannot access the file because it is being used by another process.";
const std::string kInputBytes = RandomBytes(40, 1);

std::string Error(const std::string& text)
{
    return "error: " + text;
}

WindowCase ToOutput(Sandbox& box, std::string output, std::string shown, Output after)
{
    return {.input = box.File("in.bin", kInputBytes), .output = std::move(output), .rendered = kInputBytes,
            .box = std::move(shown), .after = after};
}

const std::vector<WindowRow>& Rows()
{
    static const std::vector<WindowRow> rows = {
        {"UntouchedBoxes",
         [](Sandbox&) {
             return WindowCase{.input = "C:\\", .output = "C:\\", .box = "message: Input file does not exist!"};
         }},
        {"InputFifo",
         [](Sandbox& b) {
             ::mkfifo((b / "fifo").c_str(), 0644);
             return WindowCase{.input = b / "fifo", .output = b / "out.txt",
                               .box = Error("Cannot open file \"" + b / "fifo" + "\". Not a regular file.")};
         }},
        {"InputDevZero",
         [](Sandbox& b) {
             return WindowCase{.input = "/dev/zero", .output = b / "out.txt",
                               .box = Error("Cannot open file \"/dev/zero\". Not a regular file.")};
         }},
        {"InputLockedByAnother",
         [](Sandbox& b) {
             WindowCase c{.input = b.File("in.bin", kInputBytes), .output = b / "out.txt",
                          .box = Error("Cannot open file \"" + b / "in.bin" + "\". " + kBusy)};
             c.held.push_back(LockedByAnother(c.input));
             return c;
         }},
        {"PathsWithSpacesNewlinesAndNonAscii",
         [](Sandbox& b) {
             return WindowCase{.input = b.File("in put\nnäme ü.bin", kInputBytes), .output = b / "out put\n€ ü.txt",
                               .rendered = kInputBytes, .box = "message: Done", .after = Output::Complete};
         }},
        {"OutputIsUntouchedBox",
         [](Sandbox& b) { return ToOutput(b, "C:\\", Error("Cannot create file \"C:\\\". Is a directory."), Output::Absent); }},
        {"OutputBelowADrive",
         [](Sandbox& b) {
             std::filesystem::create_directories(b / "C:\\Users");
             return ToOutput(b, "C:\\Users\\out.txt",
                             Error("Cannot create file \"C:\\Users\\out.txt\". No such file or directory."),
                             Output::Absent);
         }},
        // A file of that name is found as it is named: here it is the input and the output at once.
        {"UntouchedBoxesBesideAFileOfTheirName",
         [](Sandbox& b) {
             b.File("C:\\", kInputBytes);
             return WindowCase{.input = "C:\\", .output = "C:\\", .rendered = kInputBytes,
                               .box = Error("Cannot create file \"" + b / "C:\\" + "\". " + kBusy),
                               .after = Output::Untouched};
         }},
        {"DrivePathsNamingFilesHere",
         [](Sandbox& b) {
             b.File("C:\\in.bin", kInputBytes);
             b.File("C:\\out.tok", "an older output\r\n");
             return WindowCase{.input = "C:\\in.bin", .output = "C:\\out.tok", .rendered = kInputBytes,
                               .box = "message: Done", .after = Output::Complete};
         }},
        {"OutputHardLinkToInput",
         [](Sandbox& b) {
             WindowCase c = ToOutput(b, b / "hard.txt", Error("Cannot create file \"" + b / "hard.txt" + "\". " + kBusy),
                                     Output::Untouched);
             std::filesystem::create_hard_link(c.input, c.output);
             return c;
         }},
        {"OutputFifoWithoutReader",
         [](Sandbox& b) {
             ::mkfifo((b / "fifo.txt").c_str(), 0644);
             return ToOutput(b, b / "fifo.txt",
                             Error("Cannot create file \"" + b / "fifo.txt" + "\". No such device or address."),
                             Output::Untouched);
         }},
        {"OutputPathHoldsANul",
         [](Sandbox& b) {
             b.File("report.doc", "an older output\r\n");
             const std::string output = b / std::string("report.doc\0.tokens", 18);
             const std::string shown = b / "report.doc\u2400.tokens";
             return ToOutput(b, output, Error("Cannot create file \"" + shown + "\". Invalid argument."), Output::Absent);
         }},
        {"InputPathHoldsANul",
         [](Sandbox& b) {
             return WindowCase{.input = b.File("in.bin", kInputBytes) + std::string("\0.bin", 5),
                               .output = b / "out.txt", .box = "message: Input file does not exist!"};
         }},
        // The box's text comes whole, then the system's reason where the text leaves it out.
        {"OutputDevFull",
         [](Sandbox& b) {
             return ToOutput(b, "/dev/full", Error("Stream write error.\nNo space left on device."), Output::Absent);
         }},
        // "Input file does not exist!" stays alone, whatever the command line adds to it.
        {"InputIsAFolder",
         [](Sandbox& b) {
             std::filesystem::create_directory(b / "folder");
             return WindowCase{.input = b / "folder", .output = b / "out.txt",
                               .box = "message: Input file does not exist!"};
         }},
    };
    return rows;
}

// Clicks Compress and waits for the run on its worker thread to end; false when it does not.
[[nodiscard]] bool ClickCompress(TForm1& form, const std::string& input, const std::string& output)
{
    form.Edit1->setText(WindowText(input));
    form.Edit2->setText(WindowText(output));
    const QSignalSpy ended(&form, &TForm1::RunEnded);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    return QTest::qWaitFor([&] { return !ended.isEmpty(); }, 100000);
}

// MarkingBoxes mark each box in the call log as it is shown, before they record it.
class MarkingBoxes : public RecordingBoxes {
public:
    using RecordingBoxes::RecordingBoxes;
    void ShowMessage(QWidget* window, const QString& text, std::function<void()> closed) override
    {
        Mark("message: " + text.toStdString());
        RecordingBoxes::ShowMessage(window, text, std::move(closed));
    }
    void ShowError(QWidget* window, const QString& text, std::function<void()> closed) override
    {
        Mark("error: " + text.toStdString());
        RecordingBoxes::ShowError(window, text, std::move(closed));
    }
};

// Returns where the first call of that name on that file or folder is in the log, or -1.
qsizetype FirstOn(const std::vector<Call>& calls, const std::string& name, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == name && calls[i].Of(st.st_dev, st.st_ino))
            return static_cast<qsizetype>(i);
    return -1;
}

qsizetype FirstNamed(const std::vector<Call>& calls, const std::string& name)
{
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == name)
            return static_cast<qsizetype>(i);
    return -1;
}

}  // namespace

class WindowFaultTest : public QObject {
    Q_OBJECT

private:
    QStringList shown;
    std::unique_ptr<TForm1> form;

    // The window goes on after whatever came before: a good file compresses as usual.
    bool CompressesAGoodFile(Sandbox& box)
    {
        shown.clear();
        return ClickCompress(*form, box.File("good.bin", std::string(12, '\0')), box / "good.txt") &&
               shown == QStringList{"message: Done"} &&
               form->Label5->text() == QStringLiteral("Compressed length: 81 (27%)") &&
               ReadBytes(box / "good.txt") == PlainTokenTextOf(std::string(12, '\0'));
    }

private slots:
    void init()
    {
        shown.clear();
        form = std::make_unique<TForm1>(std::make_unique<RecordingBoxes>(shown), std::make_unique<ScriptedDialog>(),
                                        std::make_unique<ScriptedDialog>());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { form.reset(); }

    void rows_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < Rows().size(); ++i)
            QTest::newRow(Rows()[i].name) << static_cast<int>(i);
    }

    void rows()
    {
        QFETCH(int, row);
        Sandbox box;
        WindowCase c = Rows()[static_cast<std::size_t>(row)].arrange(box);
        const QString label4 = form->Label4->text();
        const QString label5 = form->Label5->text();
        const DiskState before = ReadTree(box.root());

        QVERIFY(ClickCompress(*form, c.input, c.output));

        QCOMPARE(shown, QStringList{WindowText(c.box)});
        if (c.rendered) {
            QCOMPARE(form->Label4->text(), WindowText(BinaryLengthText(*c.rendered)));
            QCOMPARE(form->Label5->text(), WindowText(CompressedLengthText(*c.rendered)));
        } else {
            QCOMPARE(form->Label4->text(), label4);
            QCOMPARE(form->Label5->text(), label5);
        }
        QCOMPARE(form->ProgressBar1.Widget()->value(), form->ProgressBar1.Widget()->minimum());
        const auto problems =
            DiskProblems(before, ReadTree(box.root()), {OutputEntry(box.root(), c.output), c.after, c.rendered});
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
        c.held.clear();
        QVERIFY(CompressesAGoodFile(box));
    }

    // The window's Compress puts the text on disk as the command line does: its data synced,
    // then its name given in its folder, then the folder synced, then "Done". A disk that fails
    // the data sync gives the error box, and the old output stays.
    void syncsTheTextBeforeDone_data()
    {
        QTest::addColumn<bool>("dataSyncFails");
        QTest::newRow("synced") << false;
        QTest::newRow("data sync fails") << true;
    }

    void syncsTheTextBeforeDone()
    {
        QFETCH(bool, dataSyncFails);
        Sandbox box;
        const std::string input = box.File("in.bin", kInputBytes);
        const std::string output = box.File("out.txt", "an older output\r\n");
        QStringList marked;
        TForm1 window(std::make_unique<MarkingBoxes>(marked), std::make_unique<ScriptedDialog>(),
                      std::make_unique<ScriptedDialog>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::vector<Call> calls;
        Faults().calls = &calls;
        if (dataSyncFails) {
            Faults().failing = "fdatasync";
            Faults().failsWith = EIO;
        }
        const bool ended = ClickCompress(window, input, output);
        Faults() = FileSystemFaults{};
        QVERIFY(ended);

        if (dataSyncFails) {
            QCOMPARE(marked, QStringList{"error: Stream write error.\nInput/output error."});
            QCOMPARE(ReadBytes(output), std::string("an older output\r\n"));
            QCOMPARE(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
            return;
        }
        QCOMPARE(marked, QStringList{"message: Done"});
        QCOMPARE(ReadBytes(output), PlainTokenTextOf(kInputBytes));
        std::string listed;
        for (const Call& call : calls)
            listed += call.name + ", ";
        const qsizetype dataSync = FirstOn(calls, "fdatasync", output);
        qsizetype named = -1;
        for (const char* naming : {"linkat", "renameat", "renameat2"})
            for (std::size_t i = 0; i < calls.size(); ++i)
                if (calls[i].name == naming && calls[i].to == "out.txt")
                    named = std::max(named, static_cast<qsizetype>(i));
        const qsizetype folderSync = FirstOn(calls, "fsync folder", box.root());
        const qsizetype done = FirstNamed(calls, "message: Done");
        QVERIFY2(dataSync != -1 && named != -1 && folderSync != -1 && done != -1, listed.c_str());
        QVERIFY2(dataSync < named && named < folderSync && folderSync < done, listed.c_str());
    }

    // A run into the untouched output box leaves nothing behind that a later run with both
    // boxes untouched could mistake for an input.
    void untouchedBoxesAfterARunIntoTheDriveRoot()
    {
        Sandbox box;
        const std::string input = box.File("in.bin", kInputBytes);
        const DiskState before = ReadTree(box.root());
        QVERIFY(ClickCompress(*form, input, "C:\\"));
        QVERIFY(ClickCompress(*form, "C:\\", "C:\\"));
        QCOMPARE(shown, (QStringList{"error: Cannot create file \"C:\\\". Is a directory.",
                                     "message: Input file does not exist!"}));
        QVERIFY(ReadTree(box.root()) == before);
    }

    void closeDuringARun_data()
    {
        QTest::addColumn<bool>("whileWriting");  // false closes while measuring, before any output
        QTest::addColumn<bool>("outputExists");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("box");
        QTest::newRow("measuring, new output") << false << false << "out.txt" << "";
        QTest::newRow("measuring, existing output") << false << true << "out.txt" << "";
        QTest::newRow("writing, new output") << true << false << "out.txt" << "";
        QTest::newRow("writing, existing output") << true << true << "out.txt" << "";
        // The failure comes before the next block: it is still told, then the window closes.
        QTest::newRow("writing, output not created")
            << true << false << "missing/out.txt" << "error: Cannot create file \"%1\". No such file or directory.";
    }

    // Closing the window during a run cancels it at the next block, silently: the input is
    // released and the output as before the run; then the window closes. The input is sparse,
    // and long to measure (1 TiB) or to write (256 MiB, 1.75 GiB of text), so that the close
    // comes while the worker is still at it.
    void closeDuringARun()
    {
        QFETCH(bool, whileWriting);
        QFETCH(bool, outputExists);
        QFETCH(QString, output);
        QFETCH(QString, box);
        Sandbox sandbox;
        const std::string input = sandbox / "in.bin";
        std::filesystem::resize_file(sandbox.File("in.bin", ""), whileWriting ? std::uintmax_t{256} << 20
                                                                              : std::uintmax_t{1} << 40);
        std::filesystem::create_directory(sandbox / "out");
        const std::filesystem::path outputs = sandbox.root() / "out";
        const std::string outputPath = (outputs / EngineText(output)).string();
        if (outputExists)
            sandbox.File("out/" + EngineText(output), "the old output\r\n");
        const DiskState before = ReadTree(outputs);
        QProgressBar& bar = *form->ProgressBar1.Widget();
        // The bar moves through its first tenth as the input is measured, reaching it once that
        // is over, and on from there as the text is written.
        QObject::connect(&bar, &QProgressBar::valueChanged, form.get(), [&](int value) {
            if (whileWriting ? value >= bar.maximum() / 10 : value > bar.minimum())
                form->close();
        });

        QVERIFY(ClickCompress(*form, input, outputPath));

        QCOMPARE(shown, box.isEmpty() ? QStringList() : QStringList{box.arg(WindowText(outputPath))});
        QVERIFY(!form->isVisible());
        const auto problems = DiskProblems(before, ReadTree(outputs),
                                           {OutputEntry(outputs, outputPath),
                                            outputExists ? Output::Untouched : Output::Absent});
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
        QVERIFY(LockedByAnother(input).valid());
    }

    // A close or Escape once the text is written and being synced: before the text takes its
    // name the run is cancelled, the old output kept, and no box opens; after it the text is in
    // place, and only the window that stays says "Done": a closed one has gone.
    void cancelDuringTheFinalSync_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("escape");  // false closes the window
        for (const bool escape : {false, true}) {
            const char* how = escape ? "Escape" : "close";
            QTest::addRow("%s during the text's sync", how) << "fdatasync" << false << escape;
            QTest::addRow("%s during the folder's sync", how) << "fsync folder" << true << escape;
        }
    }

    void cancelDuringTheFinalSync()
    {
        QFETCH(QString, call);
        QFETCH(bool, named);
        QFETCH(bool, escape);
        Sandbox box;
        const std::string input = box.File("in.bin", kInputBytes);
        box.File("out.txt", "the old output\r\n");
        const DiskState before = ReadTree(box.root());
        std::atomic<const CancelToken*> token = nullptr;
        std::atomic<bool> closing = false;
        Faults().onCall = [&](const std::string& made) {
            if (made != call.toStdString() || closing.exchange(true))
                return;
            QMetaObject::invokeMethod(
                form.get(),
                [this, escape] {
                    if (escape)
                        QTest::keyClick(form.get(), Qt::Key_Escape);
                    else
                        form->close();
                },
                Qt::QueuedConnection);
            QDeadlineTimer deadline(20000);
            while (!deadline.hasExpired() && !(token.load() != nullptr && token.load()->Cancelled()))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const auto unhook = qScopeGuard([] { Faults().onCall = nullptr; });
        form->Edit1->setText(WindowText(input));
        form->Edit2->setText(WindowText(box / "out.txt"));
        const QSignalSpy ended(form.get(), &TForm1::RunEnded);
        form->Run([&](const CommandRequest& request, CompressView& view) {
            token = request.cancel;
            Compress(request, view);
        });
        QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000));
        QVERIFY(closing);
        QCOMPARE(shown, escape && named ? QStringList{"message: Done"} : QStringList());
        QCOMPARE(form->isVisible(), escape);
        const auto problems = DiskProblems(before, ReadTree(box.root()),
                                           {"out.txt", named ? Output::Complete : Output::Untouched, kInputBytes});
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
    }

    // Under an address-space limit too small for the command's buffers, in a process of its
    // own: the window reports "Out of memory.", writes nothing, and once the limit is raised
    // compresses the same file.
    void outOfMemoryLeavesTheWindowWorking()
    {
        if (kSanitized)
            QSKIP("a sanitized process holds terabytes of shadow address space, and its runtime needs more "
                  "than a limit this small leaves");
        Sandbox box;
        box.File("good.bin", std::string(12, '\0'));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kOutOfMemoryRun, WindowText(box.root().string()));
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()),
                 QStringLiteral("error: Out of memory.|message: Done|Compressed length: 81 (27%)\n"));
        QVERIFY(!std::filesystem::exists(box / "refused.txt"));
        QCOMPARE(ReadBytes(box / "good.txt"), PlainTokenTextOf(std::string(12, '\0')));
    }

    // Under a thread limit that leaves no room for a worker, in a process of its own as an
    // ordinary user: the command runs on the window's own thread, as a program with one thread
    // would, and says "Done", not "Out of memory.".
    void threadLimitRunsTheCommandOnTheWindowsThread()
    {
        Sandbox box;
        std::filesystem::create_directory(box / "open");
        std::filesystem::permissions(box / "open", std::filesystem::perms::all);
        box.File("open/good.bin", std::string(12, '\0'));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kThreadLimitRun, WindowText(box / "open"));
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(run.waitForFinished(60000));
        const QString printed = QString::fromUtf8(run.readAllStandardOutput());
        if (run.exitCode() == 2)
            QSKIP("cannot limit threads here");
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(printed, QStringLiteral("message: Done|Compressed length: 81 (27%)\n"));
        QCOMPARE(ReadBytes(box / "open/good.txt"), PlainTokenTextOf(std::string(12, '\0')));
    }
};

// Holds the window of a process of its own, shown, with what its boxes show.
struct OwnWindow {
    QStringList shown;
    TForm1 form{std::make_unique<RecordingBoxes>(shown), std::make_unique<ScriptedDialog>(),
                std::make_unique<ScriptedDialog>()};

    bool Show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    // Prints the boxes shown and the last Label5, for the test that started the process.
    void Print() const { std::cout << (shown.join('|') + '|' + form.Label5->text()).toStdString() << std::endl; }
};

// Runs the window in a process of its own, as an ordinary user under a thread limit that lets
// it start no thread. Prints the boxes shown and the last Label5; returns status 2 when the
// limit can't be set here.
static int ThreadLimitRun(const std::filesystem::path& folder)
{
    // As the program does, painting keeps one pool thread for the whole run: one started on
    // demand under the limit could never start, and the window would wait for it.
    if (!KeepOnePaintingThread().empty())
        return 1;
    OwnWindow window;
    if (!window.Show())
        return 1;
    if (!LimitThreadsAsNobody().empty())
        return 2;
    if (!ClickCompress(window.form, (folder / "good.bin").string(), (folder / "good.txt").string()))
        return 1;
    window.Print();
    return 0;
}

// Runs the window in a process of its own (a forked copy of a Qt process lacks the worker
// threads whose locks it inherits), compressing under a limit that leaves no room for the
// buffers, then under the old limit. Prints the boxes shown and the last Label5.
static int OutOfMemoryRun(const std::filesystem::path& folder)
{
    OwnWindow window;
    if (!window.Show())
        return 1;
    const rlimit old = LimitAddressSpace(1 << 20);
    if (!ClickCompress(window.form, (folder / "good.bin").string(), (folder / "refused.txt").string()))
        return 1;
    if (::setrlimit(RLIMIT_AS, &old) != 0)
        return 1;
    if (!ClickCompress(window.form, (folder / "good.bin").string(), (folder / "good.txt").string()))
        return 1;
    window.Print();
    return 0;
}

}  // namespace tavrel::test

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (const QString folder = qEnvironmentVariable(tavrel::test::kOutOfMemoryRun); !folder.isEmpty())
        return tavrel::test::OutOfMemoryRun(tavrel::EngineText(folder));
    if (const QString folder = qEnvironmentVariable(tavrel::test::kThreadLimitRun); !folder.isEmpty())
        return tavrel::test::ThreadLimitRun(tavrel::EngineText(folder));
    tavrel::test::WindowFaultTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_fault_test.moc"
