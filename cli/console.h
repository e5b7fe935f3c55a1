#pragma once

#include "progress_line.h"

#include <chrono>
#include <string>

namespace tavrel::cli {

struct Options {
    bool quiet = false;
    bool timings = false;
};

// Where a command's texts go on a console: the window's label texts and "Done" on standard
// output (standard error when the command's output goes to standard output), every other
// message and every error on standard error; the progress line and the phase timings there too.
class Console {
public:
    Console(const Options& options, bool outputOnStandardOutput);

    // A label text or "Done"; not when quiet.
    void Say(const std::string& text);
    // A message or an error, always.
    void Complain(const std::string& text);
    // Ends a phase of the command; with timings on, says how long it took.
    void EndPhase(const char* name);

    ProgressLine& Progress() { return progress_; }

private:
    Options options_;
    bool textsOnStandardError_;
    ProgressLine progress_;
    std::chrono::steady_clock::time_point phaseStart_ = std::chrono::steady_clock::now();
};

}  // namespace tavrel::cli
