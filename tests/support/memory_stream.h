/*
 * Copies out the next stretch of a byte view on each read and moves a cursor past it.
 */
#pragma once

#include "format/bit_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel::test {

// An input stream over bytes in memory.
class MemoryStream : public InputStream {
public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override
    {
        // The cursor never passes the end, so the subtraction cannot wrap: over 10 bytes, reads of
        // 8 return 8, 2, then 0.
        const std::size_t n = std::min(count, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    // Only a view, so the bytes must outlive the stream.
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace tavrel::test
