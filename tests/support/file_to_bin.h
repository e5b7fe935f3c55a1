#pragma once

#include "format/bit_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::test {

inline constexpr std::size_t kBlockLength = 8;  // the block loop reads this many bytes at a time

// An InputStream is a readable byte source: Read returns how many bytes were read, or 0 at the end.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

// A MemoryStream is an input stream over bytes in memory.
class MemoryStream : public InputStream {
public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override
    {
        const std::size_t n = std::min(count, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Runs the block loop that renders a whole file as bit text, 8 bytes at a time through Buff, for
// the tests and benchmarks that hold the whole text. Never renders more than Size bytes; when the
// stream ends early the text covers only the bytes it yielded.
inline std::string FileToBin(InputStream& Input, std::int64_t Size, TMyByteArray& Buff)
{
    std::string bits(kGroupLength * static_cast<std::size_t>(Size), ' ');
    std::size_t filled = 0;
    std::size_t remaining = static_cast<std::size_t>(Size);
    for (;;) {
        std::size_t r = Input.Read(Buff.data(), std::min(Buff.size(), remaining));
        std::string rendered = BuffToBin(Buff);
        std::copy_n(rendered.data(), kGroupLength * r, bits.data() + filled);
        filled += kGroupLength * r;
        remaining -= r;
        if (r < kBlockLength)
            break;
    }
    bits.resize(filled);
    return bits;
}

}  // namespace tavrel::test
