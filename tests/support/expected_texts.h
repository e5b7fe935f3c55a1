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

// Says how far a run of Compress gets: its lengths shown, on into the writing, or done.
enum class Reach { Lengths, Writing, Done };

// Returns what a run of Compress shows, as a RecordingView records it, up to where it gets: the
// bit text's length, measuring from its start to its end, the token text's length and the
// saving; then the start of the writing; then its end, once the text is in place, and "Done".
inline std::vector<std::string> ShownByCompress(std::int64_t bitLength, std::int64_t tokenLength,
                                                Reach reach = Reach::Done)
{
    const std::string size = std::to_string(bitLength / 9);
    std::vector<std::string> shown = {"Label4: Binary legth: " + std::to_string(bitLength), "measure 0/" + size,
                                      "measure " + size + "/" + size + " over",
                                      "Label5: " + CompressedLengthText(bitLength, tokenLength)};
    if (reach != Reach::Lengths)
        shown.push_back("write 0/" + size);
    if (reach == Reach::Done) {
        shown.push_back("write " + size + "/" + size + " over");
        shown.push_back("message: Done");
    }
    return shown;
}

inline std::vector<std::string> ShownByCompress(const std::string& bytes, Reach reach = Reach::Done)
{
    return ShownByCompress(static_cast<std::int64_t>(9 * bytes.size()),
                           static_cast<std::int64_t>(PlainTokenTextOf(bytes).size()), reach);
}

}  // namespace tavrel::test
