/*
 * Turns bytes into bit text by copying two table entries per byte, high nibble first.
 */
#include "format/bit_text.h"

#include <algorithm>

namespace tavrel {

const std::array<std::string, 16> NibbleBits = {
    "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111",
};

std::string BuffToBin(const TMyByteArray& Buff)
{
    // The fill already supplies each group's closing space, so the loop writes only eight digits:
    // 0xA5 becomes "1010", "0101", then the untouched space.
    std::string result(kGroupLength * Buff.size(), ' ');
    char* group = result.data();
    for (std::uint8_t v : Buff) {
        std::copy_n(NibbleBits[v >> 4].data(), 4, group);
        std::copy_n(NibbleBits[v & 15].data(), 4, group + 4);
        group += kGroupLength;
    }
    return result;
}

}  // namespace tavrel
