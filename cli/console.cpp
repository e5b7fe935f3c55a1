/*
 * Sorts a command's texts between standard output and standard error and keeps them apart from the
 * progress line. Say, Complain and a timed EndPhase clear that line before they print;
 * PrintComplaint does not, so code that has a Console goes through Complain.
 */
#include "console.h"

#include "standard_output.h"
#include "terminal_name.h"

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavrel::cli {

namespace {

// Returns true when the output (standard output for "-") is the terminal that standard error
// is, or /dev/tty, the terminal of whoever runs the program.
bool OutputOnErrorTerminal(const std::string& output)
{
    struct stat errorSide {};
    struct stat outputSide {};
    if (::fstat(STDERR_FILENO, &errorSide) != 0)
        return false;
    const int found = output == "-" ? ::fstat(STDOUT_FILENO, &outputSide) : ::stat(output.c_str(), &outputSide);
    // Device numbers are compared, not names, so a terminal is recognised under any path. /dev/tty
    // has a number of its own, 5:0, and needs the second test.
    return found == 0 && S_ISCHR(outputSide.st_mode) &&
           (outputSide.st_rdev == errorSide.st_rdev || outputSide.st_rdev == makedev(5, 0));
}

}  // namespace

void PrintComplaint(const std::string& file, const std::string& text)
{
    std::fprintf(stderr, "tavrel-cli: %s: %s\n", TerminalName(file).c_str(), text.c_str());
}

Console::Console(const Options& options, const std::string& output, bool toStandardOutput)
    : options_(options),
      textsOnStandardError_(toStandardOutput),
      progress_(!options.quiet && ::isatty(STDERR_FILENO) == 1 && !OutputOnErrorTerminal(output))
{
}

void Console::Say(const std::string& text)
{
    if (options_.quiet)
        return;
    progress_.Clear();
    std::FILE* stream = textsOnStandardError_ ? stderr : stdout;
    std::fprintf(stream, "%s\n", text.c_str());
    if (stream == stdout)
        FlushStandardOutput();
    else
        std::fflush(stream);
}

void Console::Complain(const std::string& file, const std::string& text)
{
    progress_.Clear();
    // Earlier texts may still be buffered; flushing them keeps the order in which they were said.
    FlushStandardOutput();
    PrintComplaint(file, text);
}

void Console::EndPhase(const char* name)
{
    // The clock is read before anything is printed, and the phase start moves on even without
    // timings.
    const auto now = std::chrono::steady_clock::now();
    if (options_.timings) {
        progress_.Clear();
        std::fprintf(stderr, "%s: %.6f s\n", name, std::chrono::duration<double>(now - phaseStart_).count());
    }
    phaseStart_ = now;
}

}  // namespace tavrel::cli
