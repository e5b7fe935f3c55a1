#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

inline constexpr std::int64_t kAtCurrentOffset = -1;

// Reads count bytes from fd, at `offset` or, for kAtCurrentOffset, from where fd stands; fewer
// only where the input ends. A failing read throws "Stream read error".
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset);

}  // namespace tavrel
