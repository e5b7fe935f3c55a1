// tavrel-cli: the window's Compress command, its reverse, and its lengths alone, without a desktop.
#include "compress.h"
#include "console.h"
#include "console_views.h"
#include "decompress.h"
#include "measure_files.h"
#include "platform_error.h"
#include "signal_cleanup.h"
#include "standard_output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tavrel-cli [OPTION]... compress INPUT OUTPUT\n"
    "       tavrel-cli [OPTION]... decompress INPUT OUTPUT\n"
    "       tavrel-cli [OPTION]... measure FILE...\n";

constexpr const char* kHelp =
    "Compress a file into a token text, turn a token text back into the file,\n"
    "or tell how long the token text would be.\n"
    "\n"
    "  compress     render INPUT as binary digits, eight and a space per byte, and\n"
    "               write every run of equal characters as a token, one per CR LF\n"
    "               line, to OUTPUT\n"
    "  decompress   turn the token text INPUT back into the bytes it was made from\n"
    "  measure      print for each FILE its size and the lengths compress would\n"
    "               show, one line per file in the order given; writes no token text\n"
    "\n"
    "The token text is large: up to 27 characters for each byte of INPUT (bytes\n"
    "0x55), about 18.5 for random or already compressed data (200 MB give some\n"
    "3.7 GB). 'tavrel-cli measure INPUT' tells its length first, about as fast as\n"
    "INPUT can be read.\n"
    "\n"
    "OUTPUT - is standard output; INPUT - of decompress and FILE - of measure are\n"
    "standard input. An existing OUTPUT is replaced only once the new text is\n"
    "complete.\n"
    "\n"
    "  -q, --quiet     print nothing but messages and errors (and measure's lines)\n"
    "      --timings   print how long each phase took, on standard error\n"
    "  -j, --jobs=N    measure N files at once (default: the number of CPUs)\n"
    "      --json      measure prints one JSON object a line per file: path, size,\n"
    "                  bit_length, token_length, saving_percent, or path and error;\n"
    "                  a byte of a path that is not UTF-8 shows as U+FFFD\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "Messages and errors go to standard error as 'tavrel-cli: FILE: text', FILE\n"
    "being the one the error concerns: OUTPUT ('-' for standard output) when it\n"
    "can't be created or written, INPUT for everything else (missing, unreadable,\n"
    "not a token text, out of memory). The progress line is shown on standard\n"
    "error when that is a terminal which does not also receive the token text.\n"
    "\n"
    "Exit status: 0 when done, 1 when the command failed (for measure: any FILE),\n"
    "2 for a usage error. When the reader of standard output goes away, the\n"
    "program ends quietly by SIGPIPE (status 141 in a shell), as other filters do.\n";

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tavrel-cli: %s\n%sTry 'tavrel-cli --help' for more.\n", problem.c_str(), kUsage);
    return 2;
}

std::optional<unsigned> Jobs(std::string_view text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs == 0)
        return std::nullopt;
    return jobs;
}

// Runs compress or decompress. Its failures are reported as the window's error report words
// them, after the file they concern; when they come from a reader of standard output that went
// away, the program ends as that reader expects.
template <typename Command, typename View>
int Run(Command command, tavrel::cli::Console& console, View& view, const std::string& input,
        const std::string& output)
{
    try {
        return command(view) ? 0 : 1;
    } catch (const std::exception& error) {
        console.Progress().Clear();
        if (output == "-" && tavrel::cli::StandardOutputReaderGone())
            tavrel::cli::EndByBrokenPipe();
        console.Complain(tavrel::ConcernsOutput(error.what()) ? output : input, tavrel::ErrorReportText(error.what()));
        return 1;
    }
}

int Main(int argc, char** argv)
{
    tavrel::cli::Options options;
    std::optional<unsigned> jobs;
    bool json = false;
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
        } else if (argument == "--json") {
            json = true;
        } else if (argument == "-j" || argument == "--jobs" || argument.starts_with("--jobs=") ||
                   (argument.starts_with("-j") && !argument.starts_with("--"))) {
            std::string_view value;
            if (argument == "-j" || argument == "--jobs") {
                if (i + 1 == argc)
                    return UsageError(std::string(argument) + " needs a number");
                value = argv[++i];
            } else {
                value = argument.substr(argument.starts_with("--") ? 7 : 2);
            }
            jobs = Jobs(value);
            if (!jobs)
                return UsageError("not a number of jobs: " + std::string(value));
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
    if (verb == "measure") {
        const std::vector<std::string> files(operands.begin() + 1, operands.end());
        if (files.empty())
            return UsageError("measure takes one FILE or more");
        if (std::count(files.begin(), files.end(), "-") > 1)
            return UsageError("measure reads standard input once: give - only once");
        return tavrel::cli::MeasureFiles(files, jobs.value_or(tavrel::cli::AvailableCpus()), json);
    }
    if (verb != "compress" && verb != "decompress")
        return UsageError("unknown command " + verb);
    if (jobs || json)
        return UsageError("--jobs and --json are options of measure");
    if (operands.size() != 3)
        return UsageError(verb + " takes an INPUT and an OUTPUT");
    const std::string& input = operands[1];
    const std::string& output = operands[2];

    tavrel::cli::Console console(options, output);
    if (verb == "compress") {
        if (input == "-")
            return UsageError("compress reads a file, not standard input: it reads its input twice");
        tavrel::cli::CompressConsole view(console, input, output);
        return Run(tavrel::Compress, console, view, input, output);
    }
    tavrel::cli::DecompressConsole view(console, input, output);
    return Run(tavrel::Decompress, console, view, input, output);
}

}  // namespace

int main(int argc, char** argv)
{
    tavrel::cli::IgnoreWriteSignals();
    // A hidden temporary output goes with the signals that end the program.
    tavrel::InstallSignalCleanup();
    return tavrel::cli::CloseStandardOutput(Main(argc, argv));
}
