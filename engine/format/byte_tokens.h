#pragma once

#include "cpu/cpu_path.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrel {

// Holds the token text of each byte's group, the "b" of its closing space included. A bit text's
// runs never cross the space that ends a group, so the token text of a file is these texts in byte
// order less the final "b" CR LF (the last space's run is never closed).
struct ByteTokens {
    static constexpr std::size_t kSlot = 32;  // longest text is 27 characters (byte 0x55)
    std::array<std::array<char, kSlot>, 256> text{};
    std::array<std::uint8_t, 256> length{};
    // These hold the text of eight equal bytes, for the long runs of one value that files often
    // hold.
    static constexpr std::size_t kEightSlot = 224;  // longest text is 216 characters
    std::array<std::array<char, kEightSlot>, 256> eightText{};
    std::array<std::uint8_t, 256> eightLength{};
};

// The tables are built once from the reference rendering and run scan.
const ByteTokens& ByteTokenTable();

inline constexpr std::size_t kClosingSpaceToken = 3;  // is the length of "b" CR LF

// Returns the length of the token text of bytes, as if more bytes followed them.
std::int64_t OpenTokenTextLength(const std::uint8_t* bytes, std::size_t count, CpuPath path = ActiveCpuPath());

// Writes the group token texts of bytes to out; out needs room for count * ByteTokens::kSlot.
// Returns the end of what was written.
char* AppendGroupTokens(const std::uint8_t* bytes, std::size_t count, char* out, CpuPath path = ActiveCpuPath());

}  // namespace tavrel
