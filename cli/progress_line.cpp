/*
 * Keeps one status line on standard error up to date. SetPhase and Show store the state, Tick
 * decides whether a drawing is due, and Draw writes it. The flag drawn_ ties them together: Draw
 * sets it, and Clear wipes only when it is set.
 */
#include "progress_line.h"

#include <algorithm>
#include <cstdio>

namespace tavrel::cli {

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled) {}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::SetPhase(std::string phase)
{
    phase_ = std::move(phase);
    done_ = 0;
    over_ = false;
    phaseStart_ = std::chrono::steady_clock::now();
}

void ProgressLine::Show(std::int64_t done, std::int64_t total, bool over)
{
    done_ = done;
    total_ = total;
    over_ = over;
    Tick();
}

void ProgressLine::Tick()
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // After Clear, drawn_ is false, so the next drawing goes out at once, however recent the last
    // was.
    if (drawn_ && now - lastDrawn_ < kInterval)
        return;
    lastDrawn_ = now;
    Draw();
}

void ProgressLine::Draw()
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double inPhase = std::chrono::duration<double>(now - phaseStart_).count();
    // The rate covers this phase alone, while seconds runs from construction: 50,000,000 bytes in
    // 2 s give 25.
    const double rate = inPhase > 0 ? static_cast<double>(done_) / inPhase / 1e6 : 0;
    if (total_ > 0) {
        // All bytes gone through is not yet the end of the phase: a text may still be on its way
        // into place.
        const int percent = static_cast<int>(100 * static_cast<double>(done_) / static_cast<double>(total_));
        // Erasing to the line's end first leaves no remains of a longer text.
        std::fprintf(stderr, "\r\033[K%s %3d%%  %.0f MB/s  %.1f s", phase_.c_str(), over_ ? 100 : std::min(percent, 99),
                     rate, seconds);
    } else
        std::fprintf(stderr, "\r\033[K%s  %.0f MB/s  %.1f s", phase_.c_str(), rate, seconds);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::Clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tavrel::cli
