#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tavrel::cli {

// ProgressLine is one line on a terminal's standard error that says how far a command got,
// redrawn at most every kInterval, as compressors do: the phase, how much of its bar is done,
// the rate in MB of input a second and the time so far; it shows nothing at all where standard
// error is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A phase runs the bar from the start again, with the same total.
    void SetPhase(std::string phase);
    void SetTotal(std::int64_t total) { total_ = total; }
    // Sets the bar's steps for each byte of input, for the rate.
    void SetStepsPerByte(std::int64_t steps) { stepsPerByte_ = steps; }
    void Advance(std::int64_t count);
    void SetDone(std::int64_t done) { done_ = done; }
    // Redraws if the last drawing is old enough.
    void Tick();
    // Wipes the line, so that what is printed next starts clean.
    void Clear();

    static constexpr std::chrono::milliseconds kInterval{200};

private:
    void Draw();

    bool enabled_;
    bool drawn_ = false;
    std::string phase_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    std::int64_t stepsPerByte_ = 1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point phaseStart_ = start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace tavrel::cli
