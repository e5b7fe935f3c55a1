#pragma once

#include "platform_error.h"
#include "progress_line.h"

#include <chrono>
#include <string>

namespace tavrel::cli {

struct Options {
    bool quiet = false;
    bool timings = false;
};

// Prints "tavrel-cli: <file>: <text>" on standard error: a message or an error about that file.
void PrintComplaint(const std::string& file, const std::string& text);

// Returns an error as the window's error report words it, then the system's reason where the
// words don't tell it: "Stream write error. (No space left on device)". A path in it is quoted as
// every path the console prints.
std::string ComplaintText(const PlatformError& error);

// Console decides where a command's texts go on a console: the window's label texts and "Done"
// on standard output (standard error when the command's output goes to standard output), every
// other message and every error on standard error, naming the file; the progress line and the
// phase timings go there too. The progress line is drawn only where it can't land among the
// token text: standard error must be a terminal that does not also receive the output.
class Console {
public:
    // `toStandardOutput` says that the token text or the bytes go to standard output.
    Console(const Options& options, const std::string& output, bool toStandardOutput);

    // Prints a label text or "Done", but not when quiet.
    void Say(const std::string& text);
    // Prints a message or an error about `file`, always.
    void Complain(const std::string& file, const std::string& text);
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
