// These tests run each copy of the hot loops the CPU has (plain, AVX2, AVX-512) at the sizes
// either side of every place where its code changes step, on the byte patterns that stress run
// lengths, and the measuring pass over a file at the edges of its chunks and split. They check
// all of it against the plain renderings of the tests, which share no code with the engine.
#include "files/input_file.h"
#include "commands/token_length_pass.h"
#include "cpu/cpu_path.h"
#include "files/sequential_input.h"
#include "format/byte_tokens.h"
#include "format/token_decoder.h"
#include "memory_text.h"
#include "pipeline/piece_decoder.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = kKiB * kKiB;
// The longest input of these tests goes past the measuring pass's split at 2 MiB.
constexpr std::size_t kLongest = 3 * kMiB + 5;

const char* PathName(CpuPath path)
{
    switch (path) {
    case CpuPath::Plain:
        return "plain";
    case CpuPath::Avx2:
        return "AVX2";
    case CpuPath::Avx512:
        return "AVX-512";
    }
    return "?";
}

std::string Repeated(const std::string& unit, std::size_t count)
{
    std::string bytes;
    bytes.reserve(count + unit.size());
    while (bytes.size() < count)
        bytes += unit;
    bytes.resize(count);
    return bytes;
}

// Returns the test program's own bytes, a real binary: code, tables, strings and zero padding.
std::string RealBinary()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns runs of 0x00 and 0xFF in turn, of every length from 1 to 19, so that runs of eight
// equal bytes start at every place of the renderer's eight-byte steps.
std::string AlternatingRuns(std::size_t count)
{
    std::string bytes;
    for (std::size_t run = 0; bytes.size() < count; ++run)
        bytes.append(std::min(1 + run % 19, count - bytes.size()), run % 2 ? '\xFF' : '\x00');
    return bytes;
}

struct Pattern {
    std::string name;
    std::string bytes;  // there are kLongest of them; each shorter input is their start
};

const std::vector<Pattern>& Patterns()
{
    static const std::vector<Pattern> patterns = {
        {"0x00", std::string(kLongest, '\x00')},
        {"0xFF", std::string(kLongest, '\xFF')},
        {"0x55", std::string(kLongest, '\x55')},
        {"0xAA", std::string(kLongest, '\xAA')},
        {"alternating runs", AlternatingRuns(kLongest)},
        {"random", test::RandomBytes(kLongest, 27)},
        {"real binary", Repeated(RealBinary(), kLongest)},
    };
    return patterns;
}

// Returns each byte's share of the token text: its group's lines and its closing space's "b"
// CR LF, from the plain rendering of the byte twice and once, whose last space has no line.
const std::array<std::int64_t, 256>& GroupLengths()
{
    static const std::array<std::int64_t, 256> lengths = [] {
        std::array<std::int64_t, 256> all{};
        for (std::size_t v = 0; v < 256; ++v)
            all[v] = static_cast<std::int64_t>(test::PlainTokenTextOf(std::string(2, static_cast<char>(v))).size() -
                                               test::PlainTokenTextOf(std::string(1, static_cast<char>(v))).size());
        return all;
    }();
    return lengths;
}

// Returns the length of the token text of `bytes` with their last group left open, as if more
// bytes followed: their text and the last space's "b" CR LF.
std::int64_t OpenLength(std::string_view bytes)
{
    std::int64_t length = 0;
    for (const char v : bytes)
        length += GroupLengths()[static_cast<unsigned char>(v)];
    return length;
}

// Returns the fewest of the first bytes whose open text is `characters` long or longer.
std::size_t BytesForText(std::string_view bytes, std::size_t characters)
{
    std::int64_t length = 0;
    std::size_t count = 0;
    while (length < static_cast<std::int64_t>(characters))
        length += GroupLengths()[static_cast<unsigned char>(bytes[count++])];
    return count;
}

// Returns "" when the two are the same, else where they first differ: they can be megabytes long.
std::string Difference(std::string_view got, std::string_view expected)
{
    if (got == expected)
        return "";
    const auto first = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first;
    const auto at = static_cast<std::size_t>(first - got.begin());
    return "differ at " + std::to_string(at) + " of " + std::to_string(got.size()) + " (expected " +
           std::to_string(expected.size()) + ")";
}

// The piece decoder reads pieces of this many characters, which end inside lines.
constexpr std::size_t kPiece = 64 * kKiB + 1;

// Returns the sizes where a copy of the hot loops changes step, and one either side.
std::vector<std::size_t> SizesFor(std::string_view bytes)
{
    std::vector<std::size_t> sizes;
    // The sizes cover up to two of the AVX2 measuring's 32-byte steps and more: the plain one's
    // 8-byte words, and runs of eight equal bytes at every offset of the renderer's eight-byte
    // steps.
    for (std::size_t n = 0; n <= 72; ++n)
        sizes.push_back(n);
    // The plain measuring adds up per byte in batches of 31 words: 8 a word would overflow a
    // byte in the 32nd. The sizes also take in a long input, over many stretches and pieces.
    for (const std::size_t bound : {std::size_t{31 * 8}, std::size_t{32 * 8}, std::size_t{2 * 31 * 8}, 4 * kKiB,
                                    kMiB}) {
        for (const std::size_t n : {bound - 1, bound, bound + 1})
            sizes.push_back(n);
    }
    // The decoder's fast paths read 64 characters a block, in stretches of 64 blocks; the
    // piece decoder reads pieces.
    for (const std::size_t bound :
         {std::size_t{64}, std::size_t{64 * 64}, std::size_t{2 * 64 * 64}, kPiece, 2 * kPiece}) {
        const std::size_t n = BytesForText(bytes, bound);
        for (const std::size_t around : {n - 1, n, n + 1})
            sizes.push_back(around);
    }
    return sizes;
}

// Returns the bytes a decoder gives for `text` fed whole.
std::string DecodedWhole(std::string_view text, CpuPath path, std::vector<std::uint8_t>& out)
{
    TokenDecoder decoder(path);
    std::size_t made = decoder.Feed(text, out.data());
    made += decoder.Finish(out.data() + made);
    return std::string(reinterpret_cast<const char*>(out.data()), made);
}

// Returns the bytes the piece decoder gives for `text`, on 3 threads.
std::string DecodedInPieces(std::string_view text, CpuPath path)
{
    PieceDecoder decoder(3, [] {}, kPiece, path);
    return test::DecodedByPieces(decoder, test::MemoryText(text));
}

TEST(EveryCpuPath, MeasuresRendersAndDecodesEachSizeAroundItsSteps)
{
    for (const Pattern& pattern : Patterns()) {
        const std::vector<std::size_t> sizes = SizesFor(pattern.bytes);
        const std::size_t longest = *std::max_element(sizes.begin(), sizes.end());
        // The text of every shorter input is the start of this one: runs never cross a space.
        const std::string open =
            test::PlainTokenTextOf(std::string_view(pattern.bytes).substr(0, longest)) + "b\r\n";
        std::vector<char> rendered(longest * ByteTokens::kSlot);
        std::vector<std::uint8_t> decoded(TokenDecoder::RoomFor(open.size()) + 1);
        for (const std::size_t n : sizes) {
            const std::string_view bytes = std::string_view(pattern.bytes).substr(0, n);
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            const std::int64_t length = OpenLength(bytes);
            const std::string_view expected = std::string_view(open).substr(0, static_cast<std::size_t>(length));
            const std::string_view text = n == 0 ? expected : expected.substr(0, expected.size() - kClosingSpaceToken);
            for (const CpuPath path : AvailableCpuPaths()) {
                SCOPED_TRACE(pattern.name + ", " + std::to_string(n) + " bytes, " + PathName(path) + " path");
                EXPECT_EQ(OpenTokenTextLength(data, n, path), length);
                const char* end = AppendGroupTokens(data, n, rendered.data(), path);
                EXPECT_EQ(Difference(std::string_view(rendered.data(), static_cast<std::size_t>(end - rendered.data())),
                                     expected),
                          "");
                EXPECT_EQ(Difference(DecodedWhole(text, path, decoded), bytes), "");
                EXPECT_EQ(Difference(DecodedInPieces(text, path), bytes), "");
            }
        }
    }
}

// The measuring pass reads 128 KiB chunks, which two threads take in turn, and adds up apart
// the text of the bytes before a split at a whole MiB; a stream is read a chunk at a time to
// its end. The test measures sizes either side of each chunk and split.
TEST(Measuring, CountsEachChunkOnceAroundItsChunksAndSplits)
{
    constexpr std::size_t kMeasuredChunk = 128 * kKiB;
    const std::vector<std::size_t> sizes = {0,        1,    kMeasuredChunk - 1, kMeasuredChunk,       kMeasuredChunk + 1,   kMiB - 1,
                                            kMiB,     kMiB + 1,   2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, kLongest};
    struct Pass {
        Threads threads;
        std::size_t splitAt;
    };
    const std::vector<Pass> passes = {
        {Threads::One, kMiB}, {Threads::Two, 0}, {Threads::Two, kMiB}, {Threads::Two, 2 * kMiB}};
    test::Sandbox box;
    for (const Pattern& pattern : Patterns()) {
        const std::string path = box.File("input", pattern.bytes);
        const InputFile input(path);
        for (const std::size_t size : sizes) {
            const std::string_view bytes = std::string_view(pattern.bytes).substr(0, size);
            const std::int64_t whole =
                size == 0 ? 0 : OpenLength(bytes) - static_cast<std::int64_t>(kClosingSpaceToken);
            for (const Pass& pass : passes) {
                SCOPED_TRACE(pattern.name + ", " + std::to_string(size) + " bytes, split at " +
                             std::to_string(pass.splitAt) + (pass.threads == Threads::Two ? ", two threads" : ""));
                test::RecordingView view(path, "");
                Pulse pulse(view, nullptr);
                pulse.Enter(Phase::Measure, static_cast<std::int64_t>(size));
                const TextLengths lengths = MeasureTokenText(input, static_cast<std::int64_t>(size), pulse,
                                                             pass.threads, static_cast<std::int64_t>(pass.splitAt));
                EXPECT_EQ(lengths.whole, whole);
                EXPECT_EQ(lengths.beforeSplit, OpenLength(bytes.substr(0, pass.splitAt)));
                EXPECT_EQ(test::ProgressText(*view.progress), "measure " + std::to_string(size) + "/" + std::to_string(size));
                EXPECT_EQ(view.shown, std::vector<std::string>{"measure 0/" + std::to_string(size)});
            }
        }
        for (const std::size_t size : {kMeasuredChunk - 1, kMeasuredChunk, kMeasuredChunk + 1}) {
            SCOPED_TRACE(pattern.name + ", " + std::to_string(size) + " bytes as a stream");
            const std::string_view bytes = std::string_view(pattern.bytes).substr(0, size);
            const std::string streamPath = box.File("stream", std::string(bytes));
            const InputFile stream(streamPath);
            test::RecordingView view(streamPath, "");
            Pulse pulse(view, nullptr);
            pulse.Enter(Phase::Measure, -1);
            const StreamLengths lengths = MeasureStream(SequentialInput(stream), pulse);
            EXPECT_EQ(lengths.size, static_cast<std::int64_t>(size));
            EXPECT_EQ(lengths.tokenLength, OpenLength(bytes) - static_cast<std::int64_t>(kClosingSpaceToken));
            EXPECT_EQ(test::ProgressText(*view.progress), "measure " + std::to_string(size) + "/?");
        }
    }
}

}  // namespace
}  // namespace tavrel
