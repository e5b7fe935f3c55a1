// tavrel-cli offers the window's Compress command, its reverse, and its lengths alone,
// without a desktop.
#include "compress.h"
#include "console.h"
#include "console_views.h"
#include "cpu_choice.h"
#include "decompress.h"
#include "error_texts.h"
#include "file_system.h"
#include "measure_files.h"
#include "platform_error.h"
#include "signal_cleanup.h"
#include "standard_output.h"
#include "terminal_name.h"
#include "usable_cpus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Shared by --help and every usage error; it ends with a line break because both print more text
// straight after it.
constexpr const char* kUsage =
    "Usage: tavrel-cli [OPTION]... compress INPUT OUTPUT\n"
    "       tavrel-cli [OPTION]... decompress INPUT OUTPUT\n"
    "       tavrel-cli [OPTION]... measure FILE...\n";

// The 27 characters for a byte 0x55 come from its digits 01010101: eight runs of one digit and the
// space make nine tokens, each one character and CR LF.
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
    "      --no-sync   don't wait for OUTPUT to reach the disk before \"Done\": faster,\n"
    "                  but a power cut soon after may leave OUTPUT empty or partly\n"
    "                  written; by default its text and name are on disk first\n"
    "  -j, --jobs=N    measure N files at once, or decompress on N threads\n"
    "                  (default: the number of CPUs)\n"
    "      --json      measure prints one JSON object a line per file: path, size,\n"
    "                  bit_length, token_length, saving_percent, or path and error;\n"
    "                  a byte of a path that is not UTF-8 shows as U+FFFD\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "Messages and errors go to standard error as 'tavrel-cli: FILE: text', FILE\n"
    "being the one the error concerns: OUTPUT ('-' for standard output) when it\n"
    "can't be created or written, INPUT for everything else (missing, unreadable,\n"
    "not a token text, out of memory); the system's reason follows in brackets\n"
    "where the text doesn't give it. The progress line is shown on standard\n"
    "error when that is a terminal which does not also receive the token text.\n"
    "\n"
    "Exit status: 0 when done, 1 when the command failed (for measure: any FILE),\n"
    "2 for a usage error. When the reader of standard output goes away, the\n"
    "program ends quietly by SIGPIPE (status 141 in a shell), as other filters do.\n";

// Returns the status instead of ending the program, so that main still gets to close standard
// output. The problem is printed as it is: whatever part of it comes from the command line must
// have gone through TerminalName first.
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tavrel-cli: %s\n%sTry 'tavrel-cli --help' for more.\n", problem.c_str(), kUsage);
    return 2;
}

// Accepts a plain decimal number from 1 up to the largest unsigned. "4" gives 4; an empty text,
// "0", "-1", "+4" and a number too large give nothing.
std::optional<unsigned> Jobs(std::string_view text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // from_chars stops without an error at the first character that is no digit, so "4x" is caught
    // only by comparing the end.
    if (error != std::errc() || end != text.data() + text.size() || jobs == 0)
        return std::nullopt;
    return jobs;
}

// Runs compress or decompress. Its failures are reported as the window's error report words
// them, with the system's reason, after the file they concern; when the reader of standard
// output went away, the program ends as that reader expects.
template <typename Command, typename View>
int Run(Command command, const tavrel::CommandRequest& request, tavrel::cli::Console& console, View& view,
        const std::string& input, const std::string& output)
{
    try {
        return command(request, view) ? 0 : 1;
    } catch (const std::exception& error) {
        // Complain clears the progress line itself, but the way out through EndByBrokenPipe
        // doesn't pass through it.
        console.Progress().Clear();
        const bool aboutOutput = tavrel::AboutOutput(error);
        // An error that isn't a PlatformError carries no system error number and can't be taken
        // for a broken pipe.
        const auto* platform = dynamic_cast<const tavrel::PlatformError*>(&error);
        // Only standard output ends the program this way; a broken pipe on a named OUTPUT, such as
        // a FIFO, is complained about and gives status 1.
        if (aboutOutput && request.output.standard && platform != nullptr && platform->error() == EPIPE)
            tavrel::cli::EndByBrokenPipe();
        // The names are those the user typed, not the resolved ends in the request.
        console.Complain(aboutOutput ? output : input, tavrel::ComplaintText(error, tavrel::cli::MessagePath));
        return 1;
    }
}

// What the command line asked for, with the defaults for what it left out. The first operand is
// the command's name.
struct CommandLine {
    tavrel::cli::Options options;
    // Stays empty without --jobs, so that Main can refuse the option for compress and pick a
    // default for the others.
    std::optional<unsigned> jobs;
    bool json = false;
    bool sync = true;
    std::vector<std::string> operands;
};

// Options may come before, between or after the operands, as with other Unix tools; "--" ends
// them, and "-" is an operand. Gives the exit status where the program ends here.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line)
{
    // The options without a short form are numbered from 256, above every character code, so they
    // can't collide with a letter.
    enum { kTimings = 256, kJson, kNoSync };
    static const option kLongOptions[] = {
        {"quiet", no_argument, nullptr, 'q'},    {"timings", no_argument, nullptr, kTimings},
        {"json", no_argument, nullptr, kJson},   {"no-sync", no_argument, nullptr, kNoSync},
        {"jobs", required_argument, nullptr, 'j'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},  {nullptr, 0, nullptr, 0},
    };
    // getopt prints no messages of its own; the cases below word them.
    opterr = 0;
    optind = 1;
    // The leading colon in the option string makes a missing value come back as ':' instead of
    // '?', which keeps it apart from an unknown option.
    for (int option; (option = ::getopt_long(argc, argv, ":qj:hV", kLongOptions, nullptr)) != -1;) {
        switch (option) {
        case 'q':
            line.options.quiet = true;
            break;
        case kTimings:
            line.options.timings = true;
            break;
        case kJson:
            line.json = true;
            break;
        case kNoSync:
            line.sync = false;
            break;
        case 'j':
            // When the option is repeated, the last number counts.
            line.jobs = Jobs(optarg);
            if (!line.jobs)
                return UsageError("not a number of jobs: " + tavrel::cli::TerminalName(optarg));
            break;
        case 'h':
            // The first --help, --version or error met ends the parsing; what follows it on the
            // command line is not looked at.
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        case 'V':
            std::printf("tavrel-cli %s\n", TAVREL_VERSION);
            return 0;
        case ':':
            // Only --jobs takes a value, so the text can speak of a number.
            return UsageError(tavrel::cli::TerminalName(argv[optind - 1]) + " needs a number");
        default: {
            // A long option is named as given, without a value; a known one was given a value it
            // does not take (--quiet=yes): getopt then tells its short form or number.
            const std::string given = argv[optind - 1];
            // Without a '=' the search gives npos and the whole argument is kept.
            const std::string named = tavrel::cli::TerminalName(given.substr(0, given.find('=')));
            // The entry that closes the table has the value 0, which optopt also holds after an
            // unknown long option. The test of the name keeps the two from matching.
            const bool known = std::any_of(std::begin(kLongOptions), std::end(kLongOptions),
                                           [](const auto& o) { return o.name != nullptr && o.val == optopt; });
            if (known)
                return UsageError("option " + named + " takes no value");
            // A short option is named from optopt because it may stand in a group: -qx is reported
            // as -x. For an unknown long option optopt is 0, and the argument's own name is used.
            const std::string unknown =
                optopt != 0 ? tavrel::cli::TerminalName("-" + std::string(1, static_cast<char>(optopt))) : named;
            // Those used to gzip's way of writing to standard output are shown this one's.
            const bool toStandardOutput = unknown == "-c" || unknown == "--stdout" || unknown == "--to-stdout";
            return UsageError("unknown option " + unknown +
                              (toStandardOutput ? " (- as OUTPUT writes to standard output)" : ""));
        }
        }
    }
    // By default getopt_long has moved the operands behind the options by now, in their order:
    // "compress a -q b" leaves compress, a and b.
    line.operands.assign(argv + optind, argv + argc);
    return std::nullopt;
}

// Checks the command line from the general to the particular and starts a command only when
// nothing is wrong with it. Each way out is a returned status, so the console and the view are
// destroyed before main closes standard output.
int Main(int argc, char** argv)
{
    // This comes before the options are read, so a refused CPU path stops even --help.
    if (const std::string refusal = tavrel::CpuPathRefusal(); !refusal.empty()) {
        std::fprintf(stderr, "tavrel-cli: %s\n", refusal.c_str());
        return 2;
    }
    CommandLine line;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, line))
        return *status;
    const std::vector<std::string>& operands = line.operands;
    if (operands.empty())
        return UsageError("no command given");
    const std::string& verb = operands[0];
    // measure is handled apart and returns here; the checks below hold for the two commands that
    // write an OUTPUT.
    if (verb == "measure") {
        const std::vector<std::string> files(operands.begin() + 1, operands.end());
        if (files.empty())
            return UsageError("measure takes one FILE or more");
        if (std::count(files.begin(), files.end(), "-") > 1)
            return UsageError("measure reads standard input once: give - only once");
        return tavrel::cli::MeasureFiles(files, line.jobs.value_or(tavrel::UsableCpus()), line.json);
    }
    // An unknown command is named before its options are judged, so a mistyped verb isn't answered
    // with a complaint about --json.
    if (verb != "compress" && verb != "decompress")
        return UsageError("unknown command " + tavrel::cli::TerminalName(verb));
    if (line.json)
        return UsageError("--json is an option of measure");
    if (line.jobs && verb == "compress")
        return UsageError("--jobs is an option of measure and decompress");
    // The command's name counts as one of the three; past this check operands[1] and operands[2]
    // exist.
    if (operands.size() != 3)
        return UsageError(verb + " takes an INPUT and an OUTPUT");
    const std::string& input = operands[1];
    const std::string& output = operands[2];

    tavrel::CommandRequest request;
    request.input = input == "-" ? tavrel::FileEnd::Standard() : tavrel::FileEnd::Path(input);
    // A name of standard output (/dev/stdout, /dev/fd/1) is standard output, written at its
    // place as "-" is, not a file to replace under whoever else writes it.
    const bool toStandardOutput = output == "-" || tavrel::OwnDescriptorNamed(output) == STDOUT_FILENO;
    // The request gets the resolved end, while the console and Run keep the name as typed for
    // their texts.
    request.output = toStandardOutput ? tavrel::FileEnd::Standard() : tavrel::FileEnd::Path(output);
    request.sync = line.sync;
    // Zero stands for no number given, which is why Jobs refuses it as a value. For compress it is
    // always zero here.
    request.threads = line.jobs.value_or(0);
    // The view refers to this console, so the console is made first and destroyed last.
    tavrel::cli::Console console(line.options, output, toStandardOutput);
    if (verb == "compress") {
        // Refused before Run is called, so OUTPUT has not been touched.
        if (input == "-")
            return UsageError("compress reads a file, not standard input: it reads its input twice");
        tavrel::cli::CompressConsole view(console, input);
        return Run(tavrel::Compress, request, console, view, input, output);
    }
    tavrel::cli::DecompressConsole view(console, input);
    return Run(tavrel::Decompress, request, console, view, input, output);
}

}  // namespace

int main(int argc, char** argv)
{
    // Both signal set-ups come before Main, so that they are in force before a command writes
    // anything or makes a temporary output.
    tavrel::cli::IgnoreWriteSignals();
    // A hidden temporary output goes with the signals that end the program.
    tavrel::InstallSignalCleanup();
    // The exit status is what CloseStandardOutput returns, given Main's status, once Main has
    // finished printing.
    return tavrel::cli::CloseStandardOutput(Main(argc, argv));
}
