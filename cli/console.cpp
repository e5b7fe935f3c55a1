#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace tavrel::cli {

Console::Console(const Options& options, bool outputOnStandardOutput)
    : options_(options),
      textsOnStandardError_(outputOnStandardOutput),
      progress_(!options.quiet && ::isatty(STDERR_FILENO) == 1)
{
}

void Console::Say(const std::string& text)
{
    if (options_.quiet)
        return;
    progress_.Clear();
    std::FILE* stream = textsOnStandardError_ ? stderr : stdout;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

void Console::Complain(const std::string& text)
{
    progress_.Clear();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

void Console::EndPhase(const char* name)
{
    const auto now = std::chrono::steady_clock::now();
    if (options_.timings) {
        progress_.Clear();
        std::fprintf(stderr, "%s: %.6f s\n", name, std::chrono::duration<double>(now - phaseStart_).count());
    }
    phaseStart_ = now;
}

}  // namespace tavrel::cli
