// tavrel-cli: the window's Compress command, and its reverse, without a desktop.
#include "compress.h"
#include "console.h"
#include "console_views.h"
#include "decompress.h"
#include "platform_error.h"
#include "signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tavrel-cli [OPTION]... compress INPUT OUTPUT\n"
    "       tavrel-cli [OPTION]... decompress INPUT OUTPUT\n";

constexpr const char* kHelp =
    "Compress a file into a token text, or turn a token text back into the file.\n"
    "\n"
    "  compress     render INPUT as binary digits, eight and a space per byte, and write\n"
    "               every run of equal characters as a token, one per CR LF line, to OUTPUT\n"
    "  decompress   turn the token text INPUT back into the bytes it was made from\n"
    "\n"
    "OUTPUT - is standard output; INPUT - of decompress is standard input.\n"
    "An existing OUTPUT is replaced only once the new text is complete.\n"
    "\n"
    "  -q, --quiet     print nothing but messages and errors\n"
    "      --timings   print how long each phase took, on standard error\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 when the command failed, 2 for a usage error.\n";

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tavrel-cli: %s\n%sTry 'tavrel-cli --help' for more.\n", problem.c_str(), kUsage);
    return 2;
}

// Runs a command; its failures are reported as the window's error report words them.
template <typename Command, typename View>
int Run(Command command, tavrel::cli::Console& console, View& view)
{
    try {
        return command(view) ? 0 : 1;
    } catch (const std::exception& error) {
        console.Complain(tavrel::ErrorReportText(error.what()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that went away or a file-size limit fails the write, which is reported, instead
    // of ending the program; a hidden temporary output goes with the signals that do end it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    tavrel::InstallSignalCleanup();

    tavrel::cli::Options options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            operands.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--timings") {
            options.timings = true;
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        } else if (argument == "-V" || argument == "--version") {
            std::printf("tavrel-cli %s\n", TAVREL_VERSION);
            return 0;
        } else {
            return UsageError("unknown option " + std::string(argument));
        }
    }
    if (operands.empty())
        return UsageError("no command given");
    const std::string& verb = operands[0];
    if (verb != "compress" && verb != "decompress")
        return UsageError("unknown command " + verb);
    if (operands.size() != 3)
        return UsageError(verb + " takes an INPUT and an OUTPUT");
    const std::string& input = operands[1];
    const std::string& output = operands[2];

    tavrel::cli::Console console(options, output == "-");
    if (verb == "compress") {
        if (input == "-")
            return UsageError("compress reads a file, not standard input: it reads its input twice");
        tavrel::cli::CompressConsole view(console, input, output);
        return Run(tavrel::Compress, console, view);
    }
    tavrel::cli::DecompressConsole view(console, input, output);
    return Run(tavrel::Decompress, console, view);
}
