#include "cpu_choice.h"
#include "boxes/error_report.h"
#include "boxes/qt_file_dialog.h"
#include "boxes/qt_message_boxes.h"
#include "form/form1.h"
#include "platform/no_settings.h"
#include "platform/thread_room.h"
#include "signal_cleanup.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

int main(int argc, char* argv[])
{
    // A reader that went away or a file-size limit fails the write, shown in the error box,
    // instead of ending the program; a hidden temporary output goes with the signals that do.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    tavrel::InstallSignalCleanup();

    // A window that would wait for ever for its threads never starts; no box could be shown.
    const auto tooFewThreads = [](const std::string& reason) {
        std::fprintf(stderr, "tavrel: the window can't start the threads it needs (%s): raise the limit of processes "
                             "(ulimit -u)\n", reason.c_str());
        return 1;
    };
    if (const std::string shortage = tavrel::ThreadShortage(); !shortage.empty())
        return tooFewThreads(shortage);

    // The program takes no command line: Qt gets the program's name alone, so that its own
    // options (-reverse, -qwindowtitle, ...) act no more than any other argument.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    tavrel::KeepNoSettings();
    if (const std::string shortage = tavrel::KeepOnePaintingThread(); !shortage.empty())
        return tooFewThreads(shortage);

    std::unique_ptr<tavrel::TForm1> Form1;
    const std::optional<QString> error = tavrel::ErrorReportFor([&] {
        if (const std::string refusal = tavrel::CpuPathRefusal(); !refusal.empty())
            throw std::runtime_error(refusal);
        Form1 = std::make_unique<tavrel::TForm1>(std::make_unique<tavrel::QtMessageBoxes>(),
                                                 std::make_unique<tavrel::QtFileDialog>(),
                                                 std::make_unique<tavrel::QtFileDialog>());
        Form1->show();
        Form1->activateWindow();  // the keyboard goes to Edit1 from the start, even with no window manager
    });
    tavrel::QtMessageBoxes startupBoxes;
    if (error)
        startupBoxes.ShowError(nullptr, *error, [] {});
    const int exitCode = QApplication::exec();
    // A run blocked for good in a write (a reader that stopped reading) ends with the process;
    // the window it still refers to is not destroyed under it.
    if (Form1 && Form1->RunAbandoned())
        std::_Exit(exitCode);
    return error ? 1 : exitCode;
}
