#include "format/bit_text.h"

#include <algorithm>

namespace tavrel {

const std::array<std::string, 16> NibbleBits = {
    "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111",
};

std::string BuffToBin(const TMyByteArray& Buff)
{
    std::string result(kGroupLength * Buff.size(), ' ');
    char* group = result.data();
    for (std::uint8_t v : Buff) {
        std::copy_n(NibbleBits[v >> 4].data(), 4, group);
        std::copy_n(NibbleBits[v & 15].data(), 4, group + 4);
        group += kGroupLength;
    }
    return result;
}

std::string FileToBin(InputStream& Input, std::int64_t Size, TMyByteArray& Buff)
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

}  // namespace tavrel
