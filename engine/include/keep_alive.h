#pragma once

#include <chrono>

namespace tavrel {

// Sets how often a long command lets its window handle events: often enough to repaint
// smoothly, seldom enough to cost nothing measurable.
inline constexpr std::chrono::milliseconds kKeepAliveInterval{20};

}  // namespace tavrel
