#include "progress_line.h"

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
    total_ = 0;
    Tick();
}

void ProgressLine::Advance(std::int64_t count)
{
    done_ += count;
    Tick();
}

void ProgressLine::Tick()
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDrawn_ < kInterval)
        return;
    lastDrawn_ = now;
    Draw();
}

void ProgressLine::Draw()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (total_ > 0)
        std::fprintf(stderr, "\r\033[K%s %3d%%  %.1f s", phase_.c_str(),
                     static_cast<int>(100 * static_cast<double>(done_) / static_cast<double>(total_)), seconds);
    else
        std::fprintf(stderr, "\r\033[K%s  %.1f s", phase_.c_str(), seconds);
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
