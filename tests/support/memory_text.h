#pragma once

#include "pipeline/piece_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrel::test {

// Returns a text held in memory as the piece decoder reads it: at any place from any thread, or,
// with inOrder, as a stream that knows no length and is read from its start to its end.
inline TextSource MemoryText(std::string_view text, bool inOrder = false)
{
    return {[text](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
                const std::size_t at = std::min(static_cast<std::size_t>(offset), text.size());
                const std::size_t n = std::min(count, text.size() - at);
                std::memcpy(buffer, text.data() + at, n);
                return n;
            },
            inOrder ? -1 : static_cast<std::int64_t>(text.size()), inOrder};
}

// Returns the bytes the decoder makes of `source`; throws its refusal.
inline std::string DecodedByPieces(PieceDecoder& decoder, const TextSource& source)
{
    std::string bytes;
    decoder.Decode(source, [&bytes](const std::uint8_t* made, std::size_t count) {
        bytes.append(reinterpret_cast<const char*>(made), count);
    });
    return bytes;
}

}  // namespace tavrel::test
