#pragma once

#include <chrono>

namespace tavrel {

// Sets how often a long command that waits calls its view's KeepAlive, and how often a view
// passes held-back progress on: often enough for a bar to move smoothly, seldom enough to cost
// nothing measurable.
inline constexpr std::chrono::milliseconds kKeepAliveInterval{20};

}  // namespace tavrel
