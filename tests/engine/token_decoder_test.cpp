#include "error_texts.h"
#include "format/token_decoder.h"
#include "memory_text.h"
#include "pipeline/piece_decoder.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Returns the bytes, or the refusal, of the text decoded in pieces of `piece` characters on
// `threads` threads.
std::string PiecesOutcome(const std::string& text, unsigned threads, std::size_t piece, CpuPath path,
                          bool inOrder = false)
{
    try {
        PieceDecoder decoder(threads, [] {}, piece, path);
        return test::DecodedByPieces(decoder, test::MemoryText(text, inOrder));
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

// Pieces of every size from 1 character on end at every place of a line and a group, so that
// their guesses start wherever a line can, right or wrong, and are joined or decoded again; at
// every thread count the bytes are the one decoder's.
TEST(PieceDecoder, GivesWhatOneDecoderGivesAtEveryPieceSizeAndThreadCount)
{
    const std::vector<std::string> inputs = {test::RandomBytes(300, 8), std::string(200, '\x55'),
                                             std::string(200, '\0'), "\x0F\xF0", "", "\x01",
                                             RunsOfEqualBytes(4000, 1500, 9)};
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        for (const std::size_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 4096u}) {
            for (const unsigned threads : {1u, 2u, 3u, 8u}) {
                for (const CpuPath path : AvailableCpuPaths()) {
                    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, pieces of " + std::to_string(piece) + ", " +
                                 std::to_string(threads) + " threads, path " + std::to_string(static_cast<int>(path)));
                    EXPECT_TRUE(PiecesOutcome(text, threads, piece, path) == bytes);
                }
            }
            EXPECT_TRUE(PiecesOutcome(text, 3, piece, CpuPath::Plain, true) == bytes) << "as a stream";
        }
    }
}

// A text damaged around where a piece ends, whatever the damage, is refused as one decoder
// refuses it, naming the same line, or decoded as it decodes it.
TEST(PieceDecoder, RefusesWhatOneDecoderRefusesWhereverAPieceEnds)
{
    const std::vector<std::string> inputs = {test::RandomBytes(300, 8), std::string(200, '\x55'),
                                             std::string(200, '\0'), RunsOfEqualBytes(4000, 1500, 9)};
    for (const std::string& bytes : inputs) {
        const std::string text = test::PlainTokenTextOf(bytes);
        for (const std::size_t piece : {3u, 5u, 64u, 1000u}) {
            const std::size_t end = text.size() / piece / 2 * piece;
            std::vector<std::string> texts;
            for (std::size_t at = end > 5 ? end - 5 : 0; at < std::min(end + 6, text.size()); ++at) {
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
                for (const unsigned threads : {1u, 3u}) {
                    for (const CpuPath path : AvailableCpuPaths()) {
                        EXPECT_EQ(PiecesOutcome(tried, threads, piece, path), expected == "accepted" ? Decoded(tried) : expected)
                            << bytes.size() << " bytes, pieces of " << piece << ", " << threads << " threads, path "
                            << static_cast<int>(path);
                    }
                }
            }
        }
    }
}

// The other threads decode the pieces, and the caller's takes their bytes over at the join
// instead of decoding them again; with one thread the caller decodes every piece itself.
TEST(PieceDecoder, JoinsThePiecesOtherThreadsDecoded)
{
    const std::string bytes = test::RandomBytes(20000, 12);
    const std::string text = test::PlainTokenTextOf(bytes);
    for (const unsigned threads : {1u, 4u}) {
        PieceDecoder decoder(threads, [] {}, 4096);
        EXPECT_EQ(decoder.Threads(), threads);
        // Whether the other threads get to a piece first is the scheduler's choice: on a busy
        // machine a run may go by before they wake, so a few runs are given the chance.
        std::int64_t joined = 0;
        for (int run = 0; run < (threads == 1 ? 3 : 200) && (threads == 1 || joined == 0); ++run) {
            EXPECT_TRUE(test::DecodedByPieces(decoder, test::MemoryText(text)) == bytes);
            joined = decoder.JoinedPieces();
        }
        if (threads == 1)
            EXPECT_EQ(joined, 0);
        else
            EXPECT_GT(joined, 0);
    }
}

// However fast the threads read, they read no piece before the window has room for it: memory
// stays the same whatever the text's length. A stream is read one piece at a time, in order, and
// not past its end.
TEST(PieceDecoder, ReadsNoFurtherAheadThanItsWindowAndAStreamInOrder)
{
    const std::string bytes = test::RandomBytes(20000, 13);
    const std::string text = test::PlainTokenTextOf(bytes);
    constexpr std::size_t kPiece = 1024;
    constexpr unsigned kThreads = 4;
    for (const bool inOrder : {false, true}) {
        PieceDecoder decoder(kThreads, [] {}, kPiece);
        const TextSource memory = test::MemoryText(text, inOrder);
        std::atomic<std::int64_t> joined = 0;
        std::atomic<std::int64_t> ahead = 0;
        std::atomic<int> reading = 0;
        std::atomic<bool> overlapped = false;
        std::atomic<std::int64_t> nextOffset = 0;
        std::atomic<bool> outOfOrder = false;
        std::atomic<std::int64_t> pastEnd = 0;
        const TextSource source{[&](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
                                    if (reading++ > 0)
                                        overlapped = true;
                                    const std::int64_t piece = offset / static_cast<std::int64_t>(kPiece);
                                    ahead = std::max<std::int64_t>(ahead, piece - joined);
                                    if (offset != nextOffset)
                                        outOfOrder = true;
                                    if (offset > static_cast<std::int64_t>(text.size()))
                                        ++pastEnd;
                                    nextOffset = offset + static_cast<std::int64_t>(count);
                                    const std::size_t read = memory.read(offset, buffer, count);
                                    --reading;
                                    return read;
                                },
                                memory.length, inOrder};
        std::string made;
        decoder.Decode(
            source, [&made](const std::uint8_t* b, std::size_t n) { made.append(reinterpret_cast<const char*>(b), n); },
            [&joined](std::size_t) { ++joined; });
        EXPECT_TRUE(made == bytes);
        // The window holds threads + 2 pieces; a piece's slot is free just before afterPiece
        // counts it.
        EXPECT_LE(ahead, static_cast<std::int64_t>(kThreads + 2));
        EXPECT_EQ(pastEnd, 0);
        if (inOrder) {
            EXPECT_FALSE(overlapped);
            EXPECT_FALSE(outOfOrder);
        }
    }
}

// A failed read, or a failure of the caller's work between pieces (a cancel, a full disk), ends
// the text once no other thread works on it; the failure goes on after the bytes of the pieces
// before it, and the decoder then decodes the next text in full.
TEST(PieceDecoder, EndsOnAFailureAfterThePiecesBeforeItAndDecodesTheNextText)
{
    const std::string bytes = test::RandomBytes(20000, 4);
    const std::string text = test::PlainTokenTextOf(bytes);
    constexpr std::size_t kPiece = 1024;
    PieceDecoder decoder(4, [] {}, kPiece);
    const TextSource memory = test::MemoryText(text);
    const TextSource failing{[&memory](std::int64_t offset, std::uint8_t* buffer, std::size_t count) -> std::size_t {
                                 if (offset == 9 * static_cast<std::int64_t>(kPiece))
                                     throw std::runtime_error("Stream read error");
                                 return memory.read(offset, buffer, count);
                             },
                             memory.length, false};
    std::int64_t pieces = 0;
    try {
        decoder.Decode(failing, [](const std::uint8_t*, std::size_t) {}, [&pieces](std::size_t) { ++pieces; });
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    EXPECT_EQ(pieces, 9);
    try {
        decoder.Decode(memory, [](const std::uint8_t*, std::size_t) {}, [](std::size_t) {
            throw std::runtime_error("cancelled");
        });
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cancelled");
    }
    EXPECT_TRUE(test::DecodedByPieces(decoder, memory) == bytes);
}

}  // namespace
}  // namespace tavrel
