#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bit text as its definition builds it, eight bytes at a time: the plain reference that the
// fast per-byte token tables (byte_tokens.h) are built from and checked against. Compress
// itself never holds a bit text.

namespace tavrel {

using TMyByteArray = std::vector<std::uint8_t>;

// Entry i is i in binary, four digits, most significant first.
extern const std::array<std::string, 16> NibbleBits;

inline constexpr std::size_t kGroupLength = 9;  // eight digits and a space per byte
inline constexpr std::size_t kBlockLength = 8;  // bytes per read of the block loop

// Renders every element of Buff as its 9-character group.
std::string BuffToBin(const TMyByteArray& Buff);

// A readable byte source: returns how many bytes were read, 0 at the end.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

// Renders Size bytes of Input, read 8 at a time through Buff, as bit text. Never renders more
// than Size bytes; when the stream ends early the text covers only the bytes it yielded.
std::string FileToBin(InputStream& Input, std::int64_t Size, TMyByteArray& Buff);

}  // namespace tavrel
