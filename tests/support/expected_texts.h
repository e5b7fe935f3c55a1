#pragma once

#include "token_codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::test {

// Returns the saving in whole percent, worked out apart from the engine by counting: how many
// shares of the bit text the characters saved make, toward zero, a share being the bit text's
// length with its last two digits dropped; where that is 0 (under 100 characters), it counts whole
// hundredths of the length instead. Returns 0 for an empty text.
inline std::int64_t PlainSaving(std::int64_t bitLength, std::int64_t tokenLength)
{
    if (bitLength == 0)
        return 0;
    const std::int64_t saved = bitLength - tokenLength;
    const std::string digits = std::to_string(bitLength);
    std::int64_t share = digits.size() > 2 ? std::stoll(digits.substr(0, digits.size() - 2)) : 0;
    std::int64_t amount = saved < 0 ? -saved : saved;
    if (share == 0) {
        share = bitLength;
        amount *= 100;
    }
    std::int64_t shares = 0;
    for (std::int64_t left = amount; left >= share; left -= share)
        ++shares;
    return saved < 0 ? -shares : shares;
}

inline std::string BinaryLengthText(const std::string& bytes)
{
    return "Binary legth: " + std::to_string(9 * bytes.size());
}

inline std::string CompressedLengthText(std::int64_t bitLength, std::int64_t tokenLength)
{
    return "Compressed length: " + std::to_string(tokenLength) + " (" +
           std::to_string(PlainSaving(bitLength, tokenLength)) + "%)";
}

inline std::string CompressedLengthText(const std::string& bytes)
{
    return CompressedLengthText(static_cast<std::int64_t>(9 * bytes.size()),
                                static_cast<std::int64_t>(PlainTokenTextOf(bytes).size()));
}

// Returns what a run of Compress shows, as a RecordingView records it, up to its ending: the bit
// text's length, the bar's range, the bar emptied, the token text's length and the saving; then,
// when it writes, the bar emptied again once the text is in place or the writing failed.
inline std::vector<std::string> ShownByCompress(std::int64_t bitLength, std::int64_t tokenLength, bool writes = true)
{
    const std::string L = std::to_string(bitLength);
    std::vector<std::string> shown = {"Label4: Binary legth: " + L, "max " + L, "position 0",
                                      "Label5: " + CompressedLengthText(bitLength, tokenLength)};
    if (writes && bitLength > 0)
        shown.push_back("position 0");
    return shown;
}

// Returns the bar's steps in a whole run: one per character compared while measuring, and as many
// again while writing, the bar starting again from its minimum, so that it is full as the text is
// put in place.
inline std::int64_t CompressSteps(std::int64_t bitLength)
{
    return bitLength == 0 ? 0 : 2 * (bitLength - 1);
}

inline std::vector<std::string> ShownByCompress(const std::string& bytes, bool writes = true)
{
    return ShownByCompress(static_cast<std::int64_t>(9 * bytes.size()),
                           static_cast<std::int64_t>(PlainTokenTextOf(bytes).size()), writes);
}

}  // namespace tavrel::test
