#include "boxes/application_title.h"
#include "boxes/error_report.h"
#include "boxes/qt_file_dialog.h"
#include "boxes/qt_message_boxes.h"
#include "boxes/text_box.h"
#include "boxes/text_wrap.h"
#include "cancel_token.h"
#include "error_texts.h"
#include "fakes.h"
#include "form/progress_bar.h"
#include "platform/busy_window.h"
#include "platform/engine_text.h"
#include "platform/no_settings.h"
#include "platform/screen_placement.h"
#include "platform_error.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLabel>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPointer>
#include <QWindow>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

using namespace tavrel;

namespace {

// Finds a box's parts as any program that drives it would: by their names and types.
QLabel& BoxLabel(const TextBox& box, const char* name)
{
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    if (label == nullptr)
        throw std::logic_error(std::string("the box has no label ") + name);
    return *label;
}

QPushButton& BoxButton(const TextBox& box)
{
    auto* button = box.findChild<QPushButton*>();
    if (button == nullptr)
        throw std::logic_error("the box has no button");
    return *button;
}

// Runs `act` on the modal dialog of type D once it is open. Should `act` fail to close it,
// the dialog is rejected anyway so that the test ends, and `stuck` tells so.
template <typename D>
void WhenModalOpens(const std::function<void(D&)>& act, bool& stuck)
{
    stuck = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, &stuck] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->deleteLater();
        poll->stop();
        act(*dialog);
        if (dialog->isVisible()) {
            stuck = true;
            dialog->reject();
        }
    });
    poll->start(10);
}

// Returns the names the dialog lists in its folder, in order; files it hides are left out, and so
// are files it shows but will not let the user pick.
QStringList ListedNames(QFileDialog& dialog)
{
    QStringList names;
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list == nullptr)
        return names;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        if (model->flags(index) & Qt::ItemIsEnabled)
            names << index.data().toString();
    }
    names.sort();
    return names;
}

// Types a name into the dialog's name box and clicks Open. (selectFile leaves the box alone
// while it has the keyboard focus.)
void ConfirmName(QFileDialog& dialog, const QString& name)
{
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameBox);
    nameBox->setText(name);
    QMetaObject::invokeMethod(&dialog, "accept");
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // No test reads or changes the settings of whoever runs it.
    void initTestCase() { KeepNoSettings(); }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/tavrel" << "tavrel";
        QTest::newRow("upper case") << "/opt/TAVREL.EXE" << "Tavrel";
        QTest::newRow("several dots") << "MyTool.setup.exe" << "Mytool";
        QTest::newRow("dotted folder") << "/a.b/Prog" << "Prog";
        QTest::newRow("leading dot") << "/x/.hidden" << "";
    }

    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    // Every name goes from the engine to the window and back unchanged; what is valid UTF-8 is
    // shown as its characters, every other byte as a character of its own.
    void textsBetweenTheWindowAndTheEngine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("in.bin") << "in.bin";
        QTest::newRow("two to four bytes") << QByteArray("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80")
                                           << QString::fromUtf8("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9") << QString("caf") + QChar(0xDCE9);
        QTest::newRow("cut short") << QByteArray("\xE2\x82") << QString(QChar(0xDCE2)) + QChar(0xDC82);
        QTest::newRow("overlong NUL") << QByteArray("\xC0\x80") << QString(QChar(0xDCC0)) + QChar(0xDC80);
        QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80")
                                     << QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80);
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                       << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80);
    }

    void textsBetweenTheWindowAndTheEngine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(WindowText(bytes.toStdString()), shown);
        QCOMPARE(QByteArray::fromStdString(EngineText(shown)), bytes);
    }

    void progressBar()
    {
        QWidget parent;
        TProgressBar bar(&parent);
        QProgressBar& widget = *bar.Widget();
        const auto drawn = [&] { return std::pair{widget.value() - widget.minimum(), widget.maximum() - widget.minimum()}; };
        QCOMPARE(drawn(), (std::pair{0, 99}));

        bar.SetMax(108);
        bar.StepIt(107);
        QCOMPARE(bar.Position(), 108);
        QCOMPARE(drawn(), (std::pair{107, 107}));  // the bar is full
        bar.StepIt(5);
        QCOMPARE(bar.Position(), 108);  // the position is clamped at the top
        bar.SetPosition(0);
        QCOMPARE(bar.Position(), 1);  // the position is clamped at the bottom: the bar is empty
        QCOMPARE(drawn(), (std::pair{0, 107}));

        const std::int64_t huge = std::int64_t{9} << 32;
        bar.SetMax(huge);
        QVERIFY(widget.maximum() > std::numeric_limits<int>::max() / 4);
        bar.SetPosition(huge / 2);
        QCOMPARE(bar.Position(), huge / 2);
        QVERIFY(qAbs(2 * (widget.value() - widget.minimum()) - (widget.maximum() - widget.minimum())) <= 2);
        bar.StepIt(huge);
        QCOMPARE(bar.Position(), huge);
        QCOMPARE(widget.value(), widget.maximum());

        bar.SetMax(std::int64_t{1} << 40);  // a widget unit is 512 steps
        bar.SetPosition(1);
        QSignalSpy redrawn(&widget, &QProgressBar::valueChanged);
        for (int i = 0; i < 1000; ++i)
            bar.StepIt(1);
        QCOMPARE(bar.Position(), 1001);
        QCOMPARE(redrawn.count(), 1);

        bar.SetMax(0);  // 0 is below the minimum: the bar shows nothing, and no busy indicator
        QCOMPARE(bar.Position(), 1);
        QVERIFY(widget.maximum() > widget.minimum());
        QCOMPARE(widget.value(), widget.minimum());
    }

    void wrapText()
    {
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(QStringLiteral("Cannot create file"));
        const QString words = QStringLiteral("Cannot create file because there is no such folder here at all");
        const QString wrappedWords = WrapText(words, metrics, width);
        QVERIFY(wrappedWords.count('\n') >= 3);
        QCOMPARE(QString(wrappedWords).replace('\n', ' '), words);

        const QString path = QStringLiteral("/a/very/long/path/without/any/space/in/it/at/all/out.txt");
        const QString wrappedPath = WrapText(path, metrics, width);
        QVERIFY(wrappedPath.count('\n') >= 2);
        QCOMPARE(QString(wrappedPath).remove('\n'), path);

        for (const QString& line : (wrappedWords + '\n' + wrappedPath).split('\n'))
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(WrapText(QStringLiteral("Done"), metrics, width), QStringLiteral("Done"));
    }

    void keepLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fits") << "a\nb\nc" << 3 << "a\nb\nc";
        QTest::newRow("one line") << "a" << 3 << "a";
        QTest::newRow("one too many") << "a\nb\nc\nd" << 3 << "a\n...\nd";
        QTest::newRow("odd room") << "1\n2\n3\n4\n5\n6\n7\n8" << 5 << "1\n2\n...\n7\n8";
        QTest::newRow("even room") << "1\n2\n3\n4\n5\n6\n7\n8" << 6 << "1\n2\n3\n...\n7\n8";
        QTest::newRow("no room") << "1\n2\n3\n4\n5" << -4 << "1\n...\n5";
    }

    void keepLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(QString, kept);
        QCOMPARE(KeepLines(text, maxLines), kept);
    }

    void errorReport_data()
    {
        QTest::addColumn<std::function<void()>>("command");
        QTest::addColumn<QStringList>("shown");
        using Command = std::function<void()>;
        QTest::newRow("no error") << Command([] {}) << QStringList();
        QTest::newRow("cancelled") << Command([] { throw CommandCancelled(); }) << QStringList();
        QTest::newRow("out of memory") << Command([] { throw std::bad_alloc(); })
                                       << QStringList{"error: Out of memory."};
        QTest::newRow("platform error") << Command([] { throw PlatformError(PlatformError::Kind::Write, Concern::Output); })
                                        << QStringList{"error: Stream write error."};
        // The system's reason, where the text leaves it out, is a second line, as the command line
        // says it in brackets.
        QTest::newRow("a write's reason")
            << Command([] { throw PlatformError(PlatformError::Kind::Write, Concern::Output, ENOSPC); })
            << QStringList{"error: Stream write error.\nNo space left on device."};
        QTest::newRow("a read's reason")
            << Command([] { throw PlatformError(PlatformError::Kind::Read, Concern::Input, EIO); })
            << QStringList{"error: Stream read error.\nInput/output error."};
        QTest::newRow("a reason the text tells")
            << Command([] {
                   throw PlatformError(PlatformError::Kind::CannotCreate, Concern::Output, EACCES, {"x", "/x"});
               })
            << QStringList{"error: Cannot create file \"/x\". Permission denied."};
        QTest::newRow("out of memory has its reason in its text")
            << Command([] { throw PlatformError(PlatformError::Kind::OutOfMemory, Concern::Input, ENOMEM); })
            << QStringList{"error: Out of memory."};
        QTest::newRow("ends with a full stop")
            << Command([] { throw std::runtime_error("Cannot create file \"/x\". Permission denied."); })
            << QStringList{"error: Cannot create file \"/x\". Permission denied."};
        QTest::newRow("ends before the full stop")
            << Command([] { throw std::runtime_error("Disk full!"); }) << QStringList{"error: Disk full!"};
        QTest::newRow("not a std::exception") << Command([] { throw 42; }) << QStringList{"error: Unknown error."};
    }

    void errorReport()
    {
        QFETCH(std::function<void()>, command);
        QFETCH(QStringList, shown);
        const std::optional<QString> error = ErrorReportFor(command);
        QCOMPARE(error ? QStringList{"error: " + *error} : QStringList(), shown);
    }

    void messageBoxes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("pathLength");
        QTest::newRow("ShowMessage") << false << 300;
        QTest::newRow("error report") << true << 300;
        // This path makes far more lines than the screen has room for.
        QTest::newRow("error report, overlong path") << true << 12010;
    }

    // A box is modal to its window alone and is that window's transient: the window takes no input
    // while the box is open, other windows do; the caller learns when it is dismissed.
    void messageBoxes()
    {
        QFETCH(bool, error);
        QFETCH(int, pathLength);
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("b"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton other(QStringLiteral("other window"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy otherClicked(&other, &QPushButton::clicked);
        const QString path = QStringLiteral("/first/") + QString(pathLength - 12, QLatin1Char('x')) + "/last";
        const QString text = QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path);
        QtMessageBoxes boxes;
        int closed = 0;
        if (error)
            boxes.ShowError(&window, text, [&] { ++closed; });
        else
            boxes.ShowMessage(&window, text, [&] { ++closed; });
        auto* box = window.findChild<TextBox*>();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(closed, 0);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->isWindow());
        QCOMPARE(box->windowHandle()->transientParent(), window.windowHandle());
        QCOMPARE(QApplication::activeModalWidget(), box);
        // The clicks go through the windows, as the window system sends them: Qt stops them at a
        // blocked window.
        const auto clickThrough = [](QWidget& target) {
            QTest::mouseClick(target.window()->windowHandle(), Qt::LeftButton, {},
                              target.mapTo(target.window(), target.rect().center()));
        };
        clickThrough(*button);
        clickThrough(other);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(otherClicked.count(), 1);

        QCOMPARE(box->windowTitle(), ApplicationTitle(QCoreApplication::applicationFilePath()));
        const QLabel& icon = BoxLabel(*box, "icon");
        const QLabel& label = BoxLabel(*box, "text");
        QPushButton& ok = BoxButton(*box);
        QCOMPARE(icon.isVisible(), error);
        QCOMPARE(icon.pixmap().isNull(), !error);
        QVERIFY(ok.isDefault());
        QCOMPARE(ok.text(), QStringLiteral("OK"));
        QVERIFY(ok.icon().isNull());
        QCOMPARE(box->findChildren<QAbstractButton*>().size(), 1);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QVERIFY(!QGuiApplication::overrideCursor());  // the busy pointer is the busy window's alone
        QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);

        const QRect screen = box->screen()->availableGeometry();
        QVERIFY(screen.contains(box->frameGeometry()));
        const QStringList lines = label.text().split('\n');
        const QFontMetrics metrics = label.fontMetrics();
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= screen.width() / 2);
        // Each line shows as one line: the box wraps the text once, not twice.
        QVERIFY(label.height() < (lines.size() + 1) * metrics.lineSpacing());
        // A break at a space takes the space's place.
        const QString shown = QString(label.text()).remove('\n').remove(' ');
        if (!lines.contains(QStringLiteral("..."))) {
            QCOMPARE(shown, QString(text).remove(' '));
            QVERIFY((box->frameGeometry().center() - screen.center()).manhattanLength() <= 1);
        } else {
            QVERIFY(pathLength > 10000);
            QVERIFY(shown.startsWith(QStringLiteral("Cannotcreatefile\"/first/xxx")));
            QVERIFY(shown.endsWith(QStringLiteral("xxx/last\".Nosuchfileordirectory")));
        }
        const QPointer<TextBox> opened(box);
        QTest::mouseClick(&ok, Qt::LeftButton);
        QCOMPARE(closed, 1);
        QTRY_VERIFY(!opened);  // the box is gone once it is dismissed
        clickThrough(*button);
        QCOMPARE(clicked.count(), 1);
    }

    // A box is at least as wide as its caption needs in a title bar: in the system's title font
    // made bold, beside the window's icon and three buttons, each at least as wide as that font
    // is high.
    void boxesAreWideEnoughForTheirCaption()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtMessageBoxes boxes;
        boxes.ShowMessage(&window, QStringLiteral("Done"), [] {});
        auto* box = window.findChild<TextBox*>();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        QVERIFY(box->width() >= title.horizontalAdvance(box->windowTitle()) + 4 * title.height());
        box->accept();
    }

    // The window system hands the keyboard to the window under a box, as it does without a
    // window manager when the window is clicked: the box takes it back.
    void boxKeepsTheKeyboard()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtMessageBoxes boxes;
        int closed = 0;
        boxes.ShowMessage(&window, QStringLiteral("Done"), [&] { ++closed; });
        auto* box = window.findChild<TextBox*>();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        window.windowHandle()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), box->windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(closed, 1);
    }

    // Input to the busy window is dropped, not kept for later; other windows take theirs, a box
    // over the busy window too. Afterwards the window takes input again.
    void busyWindowDropsInput()
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("b"), &window);
        auto* edit = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton other(QStringLiteral("other window"));
        other.show();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy otherClicked(&other, &QPushButton::clicked);
        {
            BusyWindow busy(window, [] {});
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClicks(edit, QStringLiteral("abc"));
            QTest::mouseClick(&other, Qt::LeftButton);
            TextBox box(TextBox::Icon::None, QStringLiteral("Done"), &window);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QTest::mouseClick(&BoxButton(box), Qt::LeftButton);
            QCOMPARE(box.result(), int(QDialog::Accepted));
            QCOMPARE(clicked.count(), 0);
            QCOMPARE(edit->text(), QString());
            QCOMPARE(otherClicked.count(), 1);
            QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    }

    // The client area goes where it is wanted when the whole frame fits there, else the whole
    // frame is moved just enough; on a screen too small, the frame's top-left corner shows.
    void fitOnScreen_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QPoint>("placed");
        const QMargins openbox(1, 20, 1, 1);
        const QRect large(0, 0, 1280, 1024);
        const QRect small(0, 0, 800, 600);
        QTest::newRow("fits") << QPoint(664, 420) << QSize(336, 177) << openbox << large << QPoint(665, 440);
        QTest::newRow("no frame") << QPoint(664, 420) << QSize(336, 177) << QMargins() << large << QPoint(664, 420);
        QTest::newRow("no frame, too wide") << QPoint(664, 420) << QSize(336, 177) << QMargins() << small
                                            << QPoint(464, 420);
        QTest::newRow("frame too wide") << QPoint(664, 420) << QSize(336, 177) << openbox << small
                                        << QPoint(463, 422);
        QTest::newRow("frame too wide and tall, scale 2") << QPoint(664, 420) << QSize(672, 354) << openbox
                                                          << small << QPoint(127, 245);
        QTest::newRow("right edge of a large screen") << QPoint(664, 420) << QSize(672, 354) << openbox << large
                                                      << QPoint(607, 440);
        QTest::newRow("above the top") << QPoint(100, -5) << QSize(336, 177) << openbox << large
                                       << QPoint(101, 20);
        QTest::newRow("second screen") << QPoint(1300, 100) << QSize(336, 177) << openbox
                                       << QRect(1280, 0, 800, 600) << QPoint(1301, 120);
        QTest::newRow("screen too small") << QPoint(664, 420) << QSize(900, 700) << openbox << small
                                          << QPoint(1, 20);
    }

    void fitOnScreen()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, size);
        QFETCH(QMargins, frame);
        QFETCH(QRect, room);
        QFETCH(QPoint, placed);
        QCOMPARE(FitOnScreen(wanted, size, frame, room), placed);
    }

    void centreOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QPoint>("placed");
        const QMargins openbox(1, 20, 1, 1);
        // A frame of 137 x 87 centred on 1280 x 1024 has its corner at 571,468.
        QTest::newRow("framed") << QSize(135, 66) << openbox << QRect(0, 0, 1280, 1024) << QPoint(572, 488);
        QTest::newRow("no frame") << QSize(135, 66) << QMargins() << QRect(0, 0, 1280, 1024) << QPoint(572, 479);
        QTest::newRow("second screen") << QSize(135, 66) << openbox << QRect(1280, 0, 800, 600)
                                       << QPoint(1612, 276);
        QTest::newRow("taller than the screen") << QSize(300, 700) << openbox << QRect(0, 0, 800, 600)
                                                << QPoint(250, 20);
    }

    void centreOnScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QMargins, frame);
        QFETCH(QRect, room);
        QFETCH(QPoint, placed);
        QCOMPARE(CentreOnScreen(size, frame, room), placed);
    }

    // The dialog offers every file, a name without a dot too, and takes a name that is not
    // there yet.
    void fileDialog()
    {
        QTemporaryDir dir;
        for (const char* existing : {"plain", "dotted.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(existing)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString name = dir.filePath(QStringLiteral("not there yet"));
        QtFileDialog dialog;
        bool stuck = false;
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog& shown) {
                shown.setDirectory(dir.path());
                QTRY_COMPARE(ListedNames(shown), (QStringList{"dotted.txt", "plain"}));
                ConfirmName(shown, name);
            },
            stuck);
        QVERIFY(dialog.Execute(nullptr));
        QVERIFY(!stuck);
        QCOMPARE(dialog.FileName(), name);

        QStringList selectedAgain;
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog& shown) {
                selectedAgain = shown.selectedFiles();
                shown.reject();
            },
            stuck);
        QVERIFY(!dialog.Execute(nullptr));
        QCOMPARE(selectedAgain, QStringList{name});  // the dialog kept its last name
        QCOMPARE(dialog.FileName(), name);
    }

    // The test sets up a configuration folder as an earlier run of Qt's dialog leaves it: the
    // dialog must show none of it and leave it as it was.
    void fileDialogReadsAndWritesNoSettings()
    {
        QTemporaryDir config;
        QTemporaryDir earlierFolder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        {
            QSettings earlier(QSettings::UserScope, QStringLiteral("QtProject"));
            const QString url = QUrl::fromLocalFile(earlierFolder.path()).toString();
            earlier.setValue(QStringLiteral("FileDialog/history"), QStringList{url});
            earlier.setValue(QStringLiteral("FileDialog/lastVisited"), url);
            earlier.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("List"));
        }
        const QString conf = config.filePath(QStringLiteral("QtProject.conf"));
        const QByteArray confBytes = ReadAll(conf);
        QVERIFY(confBytes.contains("FileDialog"));

        KeepNoSettings();
        QTemporaryDir picked;
        const QString name = picked.filePath(QStringLiteral("in.bin"));
        QtFileDialog dialog;
        QFileDialog::ViewMode view = QFileDialog::List;
        bool stuck = false;
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog& shown) {
                view = shown.viewMode();
                ConfirmName(shown, name);
            },
            stuck);
        QVERIFY(dialog.Execute(nullptr));
        QVERIFY(!stuck);
        QCOMPARE(view, QFileDialog::Detail);  // this is Qt's default, not the earlier run's
        QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"QtProject.conf"});
        QCOMPARE(ReadAll(conf), confBytes);
        QVERIFY(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).allKeys().isEmpty());
    }
};

QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
