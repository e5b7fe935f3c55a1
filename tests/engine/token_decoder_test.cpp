#include "format/token_decoder.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Decodes text fed in pieces of `piece` characters (all at once for 0).
std::string Decoded(const std::string& text, std::size_t piece = 0)
{
    TokenDecoder decoder;
    std::string bytes;
    std::vector<std::uint8_t> out(TokenDecoder::RoomFor(text.size()) + 1);
    const std::size_t step = piece == 0 ? std::max<std::size_t>(text.size(), 1) : piece;
    for (std::size_t at = 0; at < text.size(); at += step) {
        const std::string_view part = std::string_view(text).substr(at, step);
        const std::size_t n = decoder.Feed(part, out.data());
        EXPECT_LE(n, TokenDecoder::RoomFor(part.size()));
        bytes.append(reinterpret_cast<const char*>(out.data()), n);
    }
    bytes.append(reinterpret_cast<const char*>(out.data()), decoder.Finish(out.data()));
    return bytes;
}

// What the decoder says of a text, fed whole or in pieces.
std::string Refusal(const std::string& text, std::size_t piece = 0)
{
    try {
        Decoded(text, piece);
    } catch (const NotATokenText& e) {
        return e.what();
    }
    return "accepted";
}

TEST(TokenDecoder, GivesBackTheBytesOfEveryTokenText)
{
    std::vector<std::string> inputs = {"", std::string(12, '\0'), std::string(12, '\x55'), "\x0F\xF0",
                                       std::string(22, '\0'), "\xFF", "\x01"};
    for (int v = 0; v < 256; ++v)
        inputs.push_back(std::string(1, static_cast<char>(v)));
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        inputs.push_back(test::RandomBytes(seed * 37, seed));
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        for (std::size_t piece : {0, 1, 2, 3, 5, 7, 64})
            EXPECT_EQ(Decoded(text, piece), bytes) << "piece " << piece << ", " << bytes.size() << " bytes";
    }
}

struct Bad {
    std::string text;
    std::string refusal;
};

TEST(TokenDecoder, RefusesWhatTheRunScanCannotHaveWrittenNamingTheLine)
{
    const std::string notAToken = " is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")";
    const std::vector<Bad> cases = {
        {"9a\r\n", "Line 1" + notAToken},
        {"1a\r\n", "Line 1" + notAToken},
        {"8c\r\n", "Line 1" + notAToken},
        {"8ab\r\n", "Line 1" + notAToken},
        {"\r\n", "Line 1" + notAToken},
        {"8a\r\nb\r\n10a\r\n", "Line 3" + notAToken},
        {"8", "Line 1" + notAToken},
        {"8a\n", "Line 1 does not end with CR LF"},
        {"8a\rb", "Line 1 does not end with CR LF"},
        {"8a", "Line 1 does not end with CR LF"},
        {"8a\r\nb\r\n8b\r", "Line 3 does not end with CR LF"},
        {"4a\r\n4a\r\n", "Line 2 splits a run of equal digits in two"},
        {"5a\r\n4b\r\n", "Line 2 makes a group of more than 8 digits"},
        {"8a\r\na\r\n", "Line 2 is not the \"b\" of the space that ends a group"},
        {"8a\r\n2b\r\n", "Line 2 is not the \"b\" of the space that ends a group"},
        {"4a\r\n", "Line 1 ends the text inside a group"},
        {"b\r\n", "Line 1 ends the text inside a group"},
        {"8a\r\nb\r\n", "Line 2 is the space of the last group, which a token text leaves out"},
    };
    for (const Bad& bad : cases) {
        for (std::size_t piece : {0, 1, 2, 3})
            EXPECT_EQ(Refusal(bad.text, piece), bad.refusal) << bad.text << " in pieces of " << piece;
    }
}

// Any change to a token text is either refused or another token text, and the plain decoder of
// the tests agrees on which.
TEST(TokenDecoder, AgreesWithAPlainDecoderOnDamagedTexts)
{
    std::mt19937 random(5);
    const std::string damage = "ab012345789\r\n x";
    for (int round = 0; round < 2000; ++round) {
        std::string text = test::PlainTokenTextOf(test::RandomBytes(1 + random() % 20, round));
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
        case 0:
            text[at] = damage[random() % damage.size()];
            break;
        case 1:
            text.erase(at, 1 + random() % 4);
            break;
        default:
            text.insert(at, 1, damage[random() % damage.size()]);
        }
        test::PlainTokenDecoder plain;
        std::string expected;
        const bool valid = plain.Feed(text, expected) && plain.Finish(expected);
        if (valid) {
            EXPECT_EQ(Decoded(text, 1 + round % 5), expected) << text;
            EXPECT_EQ(test::PlainTokenTextOf(expected), text);
        } else {
            EXPECT_NE(Refusal(text, 1 + round % 5), "accepted") << text;
        }
    }
}

}  // namespace
}  // namespace tavrel
