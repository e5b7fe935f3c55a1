#include "form/form1.h"

#include "boxes/error_report.h"
#include "compress.h"
#include "file_system.h"
#include "form/caption.h"
#include "form/command_run.h"
#include "form/form_accessibility.h"
#include "form/form_compress_view.h"
#include "form/form_font.h"
#include "length_texts.h"
#include "platform/box_paths.h"
#include "platform/busy_window.h"
#include "platform/engine_text.h"
#include "platform/path_drops.h"
#include "platform/screen_placement.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_held_close.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>

namespace tavrel {

namespace {

constexpr int kClientWidth = 336;
constexpr int kClientHeight = 177;
constexpr int kLeft = 664;
constexpr int kTop = 420;
// Limits how long a cancelled run may take to let go of what it holds before it counts as blocked.
constexpr std::chrono::milliseconds kLongestUnwinding{3000};

}  // namespace

TForm1::TForm1(std::unique_ptr<MessageBoxes> boxes, std::unique_ptr<FileDialog> openDialog1,
               std::unique_ptr<FileDialog> openDialog2)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Edit1(new QLineEdit(QStringLiteral("C:\\"), this)),
      Label1(new QLabel(QStringLiteral("Input file"), this)),
      Button1(new QPushButton(QStringLiteral("..."), this)),
      Label2(new QLabel(QStringLiteral("Output file"), this)),
      Edit2(new QLineEdit(QStringLiteral("C:\\"), this)),
      Button2(new QPushButton(QStringLiteral("..."), this)),
      Button3(new QPushButton(QStringLiteral("Compress"), this)),
      Button4(new QPushButton(QStringLiteral("Decompress"), this)),
      Button5(new QPushButton(QStringLiteral("Exit"), this)),
      OpenDialog1(std::move(openDialog1)),
      OpenDialog2(std::move(openDialog2)),
      ProgressBar1(this),
      Label3(new QLabel(QStringLiteral("File size:"), this)),
      Label4(new QLabel(QStringLiteral("Binary length:"), this)),
      Label5(new QLabel(QStringLiteral("Compressed length:"), this)),
      boxes_(std::move(boxes))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tavrel"));
    setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    setFont(FormFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setFixedSize(kClientWidth, kClientHeight);
    PlaceWindow(*this, {kLeft, kTop});

    Edit1->setGeometry(64, 8, 233, 21);
    Button1->setGeometry(304, 8, 27, 23);
    Edit2->setGeometry(64, 32, 233, 21);
    Button2->setGeometry(304, 32, 27, 23);
    Button3->setGeometry(8, 72, 75, 25);
    Button4->setGeometry(88, 72, 75, 25);
    Button5->setGeometry(256, 72, 75, 25);
    ProgressBar1.Widget()->setGeometry(8, 104, 321, 17);
    const struct {
        QLabel* label;
        int left, top;
    } labels[] = {{Label1, 8, 16}, {Label2, 8, 40}, {Label3, 8, 128}, {Label4, 8, 144}, {Label5, 8, 160}};
    for (const auto& [label, left, top] : labels) {
        label->move(left, top);
        label->adjustSize();
    }

    const struct {
        QWidget* widget;
        const char* name;
    } names[] = {{Edit1, "Edit1"},     {Label1, "Label1"},   {Button1, "Button1"},
                 {Label2, "Label2"},   {Edit2, "Edit2"},     {Button2, "Button2"},
                 {Button3, "Button3"}, {Button4, "Button4"}, {Button5, "Button5"},
                 {ProgressBar1.Widget(), "ProgressBar1"},    {Label3, "Label3"},
                 {Label4, "Label4"},   {Label5, "Label5"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));

    // A file dropped on the input box is measured, as one picked by browsing.
    auto* drops = new PathDrops(this, [this](QLineEdit& box) {
        if (&box == Edit1)
            ShowInputSize();
    });
    drops->Take(*Edit1);
    drops->Take(*Edit2);

    // These are for assistive technology; nothing visible changes.
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Button1->setAccessibleName(QStringLiteral("Choose the input file"));
    Button1->setAccessibleDescription(QStringLiteral("Opens a dialog to pick the file to compress"));
    Button2->setAccessibleName(QStringLiteral("Choose the output file"));
    Button2->setAccessibleDescription(QStringLiteral("Opens a dialog to pick the file the token text is written to"));
    ProgressBar1.Widget()->setAccessibleName(QStringLiteral("Progress"));
    // Decompress stays inert; these say where it is done instead.
    const QString decompressHint = QStringLiteral("Decompressing is done on the command line: tavrel-cli decompress");
    Button4->setToolTip(decompressHint);
    Button4->setAccessibleDescription(decompressHint);
    InstallFormAccessibility();

    QWidget* tabOrder[] = {Edit1, Button1, Edit2, Button2, Button3, Button4, Button5};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    for (QWidget* widget : tabOrder)
        widget->setFocusPolicy(Qt::StrongFocus);
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        button->setAutoDefault(true);  // Enter clicks the focused button, as Space does
    Edit1->setFocus();
    Edit1->selectAll();  // the text is selected as when tabbing in: typing replaces it

    OnClick(Button1, &TForm1::Button1Click);
    OnClick(Button2, &TForm1::Button2Click);
    OnClick(Button3, &TForm1::Button3Click);
    OnClick(Button5, &TForm1::Button5Click);
}

TForm1::~TForm1()
{
    run_.reset();  // the run is cancelled and joined before the widgets go
    busy_.reset();
}

void TForm1::OnClick(QPushButton* button, void (TForm1::*handler)(QObject*))
{
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        if (const std::optional<QString> error = ErrorReportFor([&] { (this->*handler)(button); }))
            OpenBox(true, *error, [] {});
    });
}

void TForm1::ShowBox(const QString& text, std::function<void()> closed)
{
    // A run that a close came too late to cancel ends with its text in place: the window has
    // gone, and with it whom a "Done" would tell.
    if (closing_) {
        closed();
        return;
    }
    EndWork();
    OpenBox(false, text, std::move(closed));
}

bool TForm1::Busy() const
{
    return busy_ && busy_->Working();
}

void TForm1::EndWork()
{
    if (!Busy())
        return;
    busy_->EndPointer();
    TellBusyChanged(*this);
}

void TForm1::ModalOpened()
{
    if (openModals_++ == 0)
        heldClose_ = std::make_unique<X11HeldClose>(*this, [this] { closeHeld_ = true; });
}

void TForm1::ModalClosed()
{
    if (--openModals_ > 0)
        return;
    heldClose_.reset();
    if (std::exchange(closeHeld_, false))
        close();
}

void TForm1::OpenBox(bool error, const QString& text, std::function<void()> closed)
{
    ModalOpened();
    auto dismissed = [this, closed = std::move(closed)] {
        closed();
        ModalClosed();
    };
    if (error)
        boxes_->ShowError(this, text, std::move(dismissed));
    else
        boxes_->ShowMessage(this, text, std::move(dismissed));
}

void TForm1::EndRun(const std::optional<QString>& error)
{
    if (error) {
        // Takes no input until its error box is dismissed too, under the usual pointer.
        EndWork();
        OpenBox(true, *error, [this] { EndRun(std::nullopt); });
        return;
    }
    EndWork();
    if (run_ && run_->Token().Cancelled())
        ProgressBar1.SetPosition(0);  // a cancelled run leaves no part-filled bar behind
    busy_.reset();
    emit RunEnded();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (run_ && openModals_ == 0) {
        // The window goes at once: the run ends at its next block, but letting go of a long
        // unfinished text can take the file system a while.
        closing_ = true;
        run_->Cancel();
#if QT_CONFIG(xcb)
        X11Unmap(winId());
#endif
        if (run_->JoinWithin(kLongestUnwinding))
            run_->Deliver();  // shows what the run showed last, and its error box if a failure came first
        else
            runAbandoned_ = true;
    }
    if (openModals_ > 0) {
        closeHeld_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::Button3Click(QObject*)
{
    Run([](const CommandRequest& request, CompressView& view) { Compress(request, view); });
}

// The request holds the boxes' texts as they are at the click: the busy window takes no typing
// meanwhile. A window's output is always synced.
void TForm1::Run(std::function<void(const CommandRequest&, CompressView&)> command)
{
    run_.reset();  // drops the last run's worker, which ended long ago
    CommandRequest request;
    request.input = FileEnd::Path(BoxPath(Edit1->text()));
    request.output = OutputOfBox(Edit2->text());
    request.sync = true;
    run_ = std::make_unique<CommandRun>(
        [this, command = std::move(command), request = std::move(request),
         barPosition = ProgressBar1.Position()](CommandRun& run) mutable {
            request.cancel = &run.Token();
            FormCompressView view({Label4, Label5, &ProgressBar1,
                                   [this](const QString& text, std::function<void()> closed) {
                                       ShowBox(text, std::move(closed));
                                   }},
                                  barPosition, run);
            command(request, view);
        },
        [this](const std::optional<QString>& error) { EndRun(error); });
    // It lasts till the run has ended, which is told later; Escape cancels as a close does.
    busy_ = std::make_unique<BusyWindow>(*this, [this] { run_->Cancel(); });
    TellBusyChanged(*this);
}

bool TForm1::Browse(FileDialog& dialog)
{
    ModalOpened();
    const bool picked = dialog.Execute(this);
    ModalClosed();
    return picked;
}

void TForm1::Button2Click(QObject*)
{
    if (!Browse(*OpenDialog2))
        return;
    Edit2->setText(OpenDialog2->FileName());
}

void TForm1::Button1Click(QObject*)
{
    if (!Browse(*OpenDialog1))
        return;
    Edit1->setText(OpenDialog1->FileName());
    ShowInputSize();
}

void TForm1::ShowInputSize()
{
    const std::int64_t size = GetFileSize(BoxPath(Edit1->text()));
    SetCaption(Label3, WindowText(FileSizeText(size)));
}

void TForm1::Button5Click(QObject*)
{
    close();
}

}  // namespace tavrel
