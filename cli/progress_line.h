#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tavrel::cli {

// ProgressLine is one line on a terminal's standard error that says how far a command got,
// redrawn at most every kInterval, as compressors do: the phase, how much of its input is done,
// the rate in MB of input a second and the time so far; it shows nothing at all where standard
// error is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Starts a phase, from nothing done; what Show tells next is drawn with it.
    void SetPhase(std::string phase);
    // Takes how far the phase has got: `done` bytes of input of `total` (-1 when not known),
    // and whether its work is over; a phase shows 100% only then.
    void Show(std::int64_t done, std::int64_t total, bool over);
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
    std::int64_t total_ = -1;
    bool over_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point phaseStart_ = start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace tavrel::cli
