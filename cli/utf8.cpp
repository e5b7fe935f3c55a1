/*
 * Classifies the start of a string by byte ranges, without computing a code point; the string must
 * not be empty, as its first byte is read unchecked.
 */
#include "utf8.h"

#include <cstdint>

namespace tavrel::cli {

std::size_t Utf8SequenceLength(std::string_view s)
{
    const auto byte = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const auto continuation = [&](std::size_t i, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
        // The size test comes first, so a sequence cut short gives 0.
        return i < s.size() && byte(i) >= low && byte(i) <= high;
    };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
        const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool IsC1Control(std::string_view s, std::size_t length)
{
    // The length test guards s[1]; in a valid sequence that byte is at least 0x80.
    return length == 2 && static_cast<std::uint8_t>(s[0]) == 0xC2 && static_cast<std::uint8_t>(s[1]) <= 0x9F;
}

}  // namespace tavrel::cli
