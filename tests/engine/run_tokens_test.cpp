/*
 * Checks the token text of bytes made in two ways: by scanning bit text for runs of equal
 * characters, and by appending whole groups byte by byte on each available CPU path. Fixed cases
 * spell out the expected lines, while randomised ones compare with a plain scan from the test
 * helpers. Throughout, the space after the last byte gives no line in the expected text.
 */
#include "format/bit_text.h"
#include "cpu/cpu_path.h"
#include "format/byte_tokens.h"
#include "format/run_tokens.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

std::string Lines(const std::vector<std::string>& tokens)
{
    std::string text;
    for (const auto& t : tokens)
        text += t + "\r\n";
    return text;
}

std::string Repeat(const std::vector<std::string>& pattern, int times)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < times; ++i)
        tokens.insert(tokens.end(), pattern.begin(), pattern.end());
    return Lines(tokens);
}

// Returns the tokens of n equal bytes: the byte's tokens and the space's "b", the final space's
// left out.
std::string SameBytes(const std::vector<std::string>& byteTokens, int n)
{
    std::vector<std::string> withSpace = byteTokens;
    withSpace.push_back("b");
    std::string text = Repeat(withSpace, n);
    // The three characters cut off are "b", CR and LF, so 12 zero bytes give 12 * (4 + 3) - 3 = 81
    // characters.
    return text.substr(0, text.size() - 3);
}

struct ScanCase {
    TMyByteArray bytes;
    std::string tokenText;
    std::size_t tokenCount;
};

TEST(BinToRuns, TurnsEveryClosedRunIntoOneTokenLine)
{
    // A run gives a token only once a different character follows it. The space after the last
    // byte closes that byte's run but stays open itself: 0x01 gives "7a" and "b", and 12 zero
    // bytes give 12 * 2 - 1 = 23 tokens.
    const std::vector<ScanCase> cases = {
        {{0x0F, 0xF0}, Lines({"4a", "4b", "b", "4b", "4a"}), 5},
        {TMyByteArray(12, 0x00), SameBytes({"8a"}, 12), 23},
        {TMyByteArray(12, 0xFF), SameBytes({"8b"}, 12), 23},
        {TMyByteArray(12, 0x55), SameBytes({"a", "b", "a", "b", "a", "b", "a", "b"}, 12), 107},
        {{0xFF}, Lines({"8b"}), 1},
        {{0x01}, Lines({"7a", "b"}), 2},
    };
    for (const auto& c : cases) {
        TokenList tokens;
        BinToRuns(test::PlainBitText(std::string(c.bytes.begin(), c.bytes.end())), tokens, [] {});
        EXPECT_EQ(tokens.Text(), c.tokenText);
        EXPECT_EQ(tokens.Count(), c.tokenCount);
    }
    EXPECT_EQ(SameBytes({"8a"}, 12).size(), 81u);
    EXPECT_EQ(SameBytes({"a", "b", "a", "b", "a", "b", "a", "b"}, 12).size(), 321u);
}

TEST(BinToRuns, StepsProgressOncePerComparedCharacter)
{
    for (std::size_t n : {1u, 2u, 13u}) {
        const std::string bits = test::PlainBitText(std::string(n, '\x3C'));
        TokenList tokens;
        std::size_t steps = 0;
        BinToRuns(bits, tokens, [&] { ++steps; });
        EXPECT_EQ(steps, bits.size() - 1);
    }
}

TEST(BinToRuns, EmptyTextGivesNoTokensAndNoSteps)
{
    // Empty text needs its own test, since size() - 1 would wrap round to a huge unsigned value.
    TokenList tokens;
    int steps = 0;
    BinToRuns("", tokens, [&] { ++steps; });
    EXPECT_EQ(tokens.Count(), 0u);
    EXPECT_EQ(steps, 0);
}

TEST(RunToken, WritesAnyCountInDecimal)
{
    // A count of 1 is left unwritten, and 4294967296 is 2^32, which a 32-bit count would lose.
    const std::vector<std::tuple<std::int64_t, char, std::string>> cases = {
        {1, '0', "a"}, {1, '1', "b"}, {1, ' ', "b"}, {2, '0', "2a"},
        {9, '1', "9b"}, {12345, '0', "12345a"}, {4294967296, ' ', "4294967296b"},
    };
    for (const auto& [count, character, token] : cases) {
        char out[24];
        EXPECT_EQ(std::string(out, RunToken(count, character, out)), token);
    }
}

TEST(RunScan, MatchesAPlainScanOnArbitraryText)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 200, '0');
        // Odd rounds draw only '0' and '1'; even ones add the space and 'x', which must both come
        // out as "b" yet still end each other's runs.
        for (char& c : text)
            c = "01 x"[random() % (round % 2 ? 2 : 4)];
        TokenList tokens;
        BinToRuns(text, tokens, [] {});
        EXPECT_EQ(tokens.Text(), test::PlainTokenText(text)) << text;
    }
}

TEST(ByteTokenTable, ConcatenatedGroupsMatchAPlainScanOfTheBitText)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        // The bytes are random, or runs of one value of every length, so that eight equal bytes
        // fall on and off the eight-byte steps of the fast path.
        TMyByteArray bytes(1 + random() % 100);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t run = round % 3 ? 1 : 1 + random() % 20;
            const auto value = static_cast<std::uint8_t>(random());
            for (std::size_t k = 0; k < run && at < bytes.size(); ++k)
                bytes[at++] = value;
        }
        const std::string expected = test::PlainTokenTextOf(std::string(bytes.begin(), bytes.end()));
        for (const CpuPath path : AvailableCpuPaths()) {
            std::vector<char> out(bytes.size() * ByteTokens::kSlot);
            const auto length =
                static_cast<std::size_t>(AppendGroupTokens(bytes.data(), bytes.size(), out.data(), path) - out.data());
            // The appended groups include the last byte's space token, which the plain text lacks,
            // so it comes off before comparing. The computed length counts the same three
            // characters.
            EXPECT_EQ(std::string(out.data(), length - kClosingSpaceToken), expected);
            EXPECT_EQ(OpenTokenTextLength(bytes.data(), bytes.size(), path) - 3,
                      static_cast<std::int64_t>(expected.size()));
        }
    }
}

}  // namespace
}  // namespace tavrel
