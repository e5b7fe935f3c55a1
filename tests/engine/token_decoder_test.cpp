#include "error_texts.h"
#include "format/token_decoder.h"
#include "pipeline/split_decoder.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Decodes text fed in pieces of `piece` characters (all at once for 0).
std::string Decoded(const std::string& text, std::size_t piece = 0, CpuPath path = CpuPath::Plain)
{
    TokenDecoder decoder(path);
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

// Returns what the decoder says of a text, fed whole or in pieces.
std::string Refusal(const std::string& text, std::size_t piece = 0, CpuPath path = CpuPath::Plain)
{
    try {
        Decoded(text, piece, path);
    } catch (const NotATokenText& e) {
        return RefusalText(e);
    }
    return "accepted";
}

// Returns the bytes, or the refusal, of the text decoded on two threads, the second taking the
// lines after the first line end at or past `split`.
std::string SplitOutcome(const std::string& text, std::size_t split, CpuPath path)
{
    try {
        SplitDecoder decoder(text.size(), [] {}, path);
        std::vector<std::uint8_t> out(SplitDecoder::RoomFor(text.size()) + 1);
        std::size_t made = decoder.Feed(text, split, out.data());
        made += decoder.Finish(out.data() + made);
        return std::string(reinterpret_cast<const char*>(out.data()), made);
    } catch (const NotATokenText& e) {
        return RefusalText(e);
    }
}

// Returns runs of equal bytes, of random values and lengths up to `longest`, to `count` bytes in
// all.
std::string RunsOfEqualBytes(std::size_t count, std::size_t longest, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < count) {
        const std::size_t length = std::min<std::size_t>(1 + random() % longest, count - bytes.size());
        bytes.append(length, static_cast<char>(random() & 0xFF));
    }
    return bytes;
}

TEST(TokenDecoder, GivesBackTheBytesOfEveryTokenText)
{
    std::vector<std::string> inputs = {"", std::string(12, '\0'), std::string(12, '\x55'), "\x0F\xF0",
                                       std::string(22, '\0'), "\xFF", "\x01"};
    for (int v = 0; v < 256; ++v)
        inputs.push_back(std::string(1, static_cast<char>(v)));
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        inputs.push_back(test::RandomBytes(seed * 37, seed));
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
        inputs.push_back(RunsOfEqualBytes(2000, 700, seed));
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        for (const CpuPath path : AvailableCpuPaths()) {
            for (const std::size_t piece : {0u, 1u, 2u, 3u, 5u, 7u, 64u, 100u})
                EXPECT_EQ(Decoded(text, piece, path), bytes)
                    << "piece " << piece << ", " << bytes.size() << " bytes, path " << static_cast<int>(path);
        }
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
    // Each case also comes behind a long right text, past the 4096 characters the fast path
    // checks at once.
    const std::string prefix = test::PlainTokenTextOf(test::RandomBytes(300, 3)) + "b\r\n";
    const std::string prefixLines = std::to_string(std::count(prefix.begin(), prefix.end(), '\n'));
    for (const CpuPath path : AvailableCpuPaths()) {
        for (const Bad& bad : cases) {
            for (const std::size_t piece : {0u, 1u, 2u, 3u})
                EXPECT_EQ(Refusal(bad.text, piece, path), bad.refusal) << bad.text << " in pieces of " << piece;
            const std::string late = Refusal(prefix + bad.text, 0, path);
            const std::size_t number = bad.refusal.find(' ') + 1;
            const std::size_t line = std::stoul(bad.refusal.substr(number)) + std::stoul(prefixLines);
            EXPECT_EQ(late, "Line " + std::to_string(line) + bad.refusal.substr(bad.refusal.find(' ', number)))
                << bad.text << " after " << prefixLines << " lines";
        }
    }
}

// Any change to a token text is either refused or another token text, and the plain decoder of
// the tests agrees on which; the fast path names the same line as the plain one.
TEST(TokenDecoder, AgreesWithAPlainDecoderOnDamagedTexts)
{
    std::mt19937 random(5);
    const std::string damage = "ab012345789\r\n x";
    for (int round = 0; round < 2000; ++round) {
        // Every tenth text is long enough for the damage to land past the fast path's first
        // stretches, and every other one of those is made of runs of equal bytes, which it takes
        // a group's copy at a time.
        const std::size_t size = 1 + random() % (round % 10 == 0 ? 3000 : 60);
        std::string text = test::PlainTokenTextOf(round % 20 == 10 ? RunsOfEqualBytes(size, 1500, static_cast<std::uint32_t>(round))
                                                                   : test::RandomBytes(size, static_cast<std::uint32_t>(round)));
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
        case 0:
            text[at] = damage[random() % damage.size()];
            break;
        case 1:
            text.erase(at, 1 + random() % 4);
            break;
        case 2:
            text.insert(at, 1, damage[random() % damage.size()]);
            break;
        default:
            // Whole lines go out of place: right in form, wrong in their groups.
            text.insert(at, text.substr(random() % text.size(), 1 + random() % 20));
        }
        test::PlainTokenDecoder plain;
        std::string expected;
        const bool valid = plain.Feed(text, expected) && plain.Finish(expected);
        if (valid) {
            EXPECT_EQ(Decoded(text, static_cast<std::size_t>(1 + round % 5)), expected) << text;
            EXPECT_EQ(test::PlainTokenTextOf(expected), text);
        } else {
            EXPECT_NE(Refusal(text, static_cast<std::size_t>(1 + round % 5)), "accepted") << text;
        }
        for (const CpuPath path : AvailableCpuPaths())
            EXPECT_EQ(Refusal(text, 0, path), Refusal(text, static_cast<std::size_t>(1 + round % 5))) << text;
    }
}

// The second thread starts on the first line, at a group boundary, in the middle of a group or
// on the last line; on right texts and on texts damaged around that place, whatever the damage,
// the outcome is the one decoder's.
TEST(SplitDecoder, GivesWhatOneDecoderGivesWhereverTheSplitLands)
{
    const std::vector<std::string> inputs = {test::RandomBytes(300, 8), std::string(200, '\x55'),
                                             std::string(200, '\0'), "\x0F\xF0", RunsOfEqualBytes(4000, 1500, 9)};
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        // The group of the middle byte starts after the text of the bytes before and its space.
        const std::size_t group = test::PlainTokenTextOf(bytes.substr(0, bytes.size() / 2)).size() + 3;
        const std::size_t lastLine = text.rfind('\n', text.size() - 2);
        struct Split {
            const char* where;
            std::size_t at;
        };
        for (const Split split : {Split{"first line", 0}, Split{"group boundary", group - 1},
                                  Split{"middle of a line", group + 1}, Split{"last line", lastLine}}) {
            std::vector<std::string> texts = {text};
            for (std::size_t at = split.at > 5 ? split.at - 5 : 0; at < std::min(split.at + 6, text.size()); ++at) {
                for (const char c : std::string("ab28\r\n")) {
                    std::string damaged = text;
                    damaged[at] = c;
                    texts.push_back(damaged);
                }
                texts.push_back(std::string(text).erase(at, 3));
                texts.push_back(std::string(text).insert(at, "4a\r\n"));
            }
            for (const std::string& tried : texts) {
                const std::string expected = Refusal(tried);
                for (const CpuPath path : AvailableCpuPaths()) {
                    const std::string outcome = SplitOutcome(tried, split.at, path);
                    EXPECT_EQ(outcome, expected == "accepted" ? Decoded(tried) : expected)
                        << split.where << ", " << bytes.size() << " bytes, path " << static_cast<int>(path);
                }
            }
        }
    }
}

// The second thread decodes the lines after the first line end at or past the split, and the
// caller's thread takes its bytes over at the join instead of decoding those lines again.
TEST(SplitDecoder, TheSecondThreadsBytesAreJoinedNotDecodedAgain)
{
    // The inputs give texts whose first lines after the split tell the group state there. (In a
    // long run of some values, as 0x22, the lines read alike from two places of a group; the
    // second thread's guess may then be wrong, and its lines are decoded again.)
    std::string pairs;
    for (int k = 0; k < 5000; ++k)
        pairs += "\x0F\xF0";
    const std::vector<std::string> inputs = {test::RandomBytes(20000, 12), std::string(3000, '\x55'),
                                             std::string(20000, '\0'), pairs};
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        // The split falls inside a line, on its CR, on its LF and right after it.
        const std::size_t lineEnd = text.find('\n', text.size() / 2);
        for (const std::size_t split : {text.size() / 4, lineEnd - 1, lineEnd, lineEnd + 1, 3 * text.size() / 4}) {
            // One decoder fed the whole text tells what the lines after the cut complete.
            const std::size_t cut = text.find('\n', split) + 1;
            std::vector<std::uint8_t> scratch(TokenDecoder::RoomFor(text.size()) + 1);
            TokenDecoder whole;
            whole.Feed(std::string_view(text).substr(0, cut), scratch.data());
            const auto afterCut =
                static_cast<std::int64_t>(whole.Feed(std::string_view(text).substr(cut), scratch.data()));
            for (const CpuPath path : AvailableCpuPaths()) {
                SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, split at " + std::to_string(split) + " of " +
                             std::to_string(text.size()) + ", path " + std::to_string(static_cast<int>(path)));
                SplitDecoder decoder(text.size(), [] {}, path);
                std::vector<std::uint8_t> out(SplitDecoder::RoomFor(text.size()) + 1);
                std::size_t made = decoder.Feed(text, split, out.data());
                made += decoder.Finish(out.data() + made);
                EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.data()), made) == bytes);
                EXPECT_GT(afterCut, 0);
                EXPECT_EQ(decoder.JoinedBytes(), afterCut);
            }
        }
    }
}

// The caller's work while the second thread decodes (the next read) may fail: the failure goes
// on only once the second thread is done with the text, which the caller then frees.
TEST(SplitDecoder, AFailureMeanwhileWaitsForTheSecondThread)
{
    const std::string bytes = test::RandomBytes(20000, 4);
    const std::string text = test::PlainTokenTextOf(bytes);
    SplitDecoder decoder(text.size(), [] {});
    std::vector<std::uint8_t> out(SplitDecoder::RoomFor(text.size()) + 1);
    auto piece = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), piece.get());
    try {
        decoder.Feed(std::string_view(piece.get(), text.size()), out.data(),
                     [] { throw std::runtime_error("Stream read error"); });
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    piece.reset();

    decoder.Restart();
    std::size_t made = decoder.Feed(text, out.data());
    made += decoder.Finish(out.data() + made);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), made), bytes);
}

}  // namespace
}  // namespace tavrel
