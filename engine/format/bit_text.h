#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bit text shows each byte as its eight binary digits and a space; the fast per-byte token
// tables (byte_tokens.h) are built from it. Compress itself never holds a bit text.

namespace tavrel {

using TMyByteArray = std::vector<std::uint8_t>;

// Entry i is i in binary, four digits, most significant first.
extern const std::array<std::string, 16> NibbleBits;

// Each byte takes this many characters of the bit text: its eight binary digits and a space.
inline constexpr std::size_t kGroupLength = 9;

// Renders every element of Buff as its 9-character group.
std::string BuffToBin(const TMyByteArray& Buff);

}  // namespace tavrel
