/*
 * Checks how bytes are rendered as binary digits, from the table of nibbles through whole buffers
 * to streams read block by block. The stream tests feed FileToBin with bytes from Counting and
 * compare its text with PlainBitText of the bytes it should have rendered. Two of them pass a size
 * that differs from what the stream holds.
 */
#include "format/bit_text.h"
#include "file_to_bin.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tavrel {
namespace {

TEST(NibbleBits, EntryIsIndexInFourBinaryDigits)
{
    for (std::size_t i = 0; i < 16; ++i) {
        std::string expected;
        // The highest bit comes first: 5 gives "0101".
        for (int bit = 3; bit >= 0; --bit)
            expected += (i >> bit) & 1 ? '1' : '0';
        EXPECT_EQ(NibbleBits[i], expected) << i;
    }
}

struct BuffCase {
    TMyByteArray bytes;
    std::string bits;
};

TEST(BuffToBin, RendersEachByteAsEightDigitsAndASpace)
{
    const std::vector<BuffCase> cases = {
        {{0x0F, 0xF0}, "00001111 11110000 "},
        {{0x00}, "00000000 "},
        {{0xFF}, "11111111 "},
        {{0xA5}, "10100101 "},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuffToBin(c.bytes), c.bits);
}

// Records the size of every read.
class RecordingStream : public test::MemoryStream {
public:
    using MemoryStream::MemoryStream;

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override
    {
        // Keeps the count returned, not the one asked for, so short reads and the end show up.
        reads.push_back(MemoryStream::Read(buffer, count));
        return reads.back();
    }

    std::vector<std::size_t> reads;
};

// Fills n bytes with multiples of 0x11, up to 0xFF for the 15th; the 16th is 0x110, which the cast
// cuts to 0x10. No value repeats within 256 bytes, so a byte out of place shows.
std::string Counting(std::size_t n)
{
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(0x11 * (i + 1));
    return bytes;
}

struct BlockCase {
    std::size_t size;
    std::vector<std::size_t> reads;
};

TEST(FileToBin, ReadsInBlocksOfEightAndRendersOnlyWhatWasRead)
{
    // A short read ends the loop: 13 bytes take reads of 8 and 5, while 8 and 16 need one more
    // that yields 0.
    const std::vector<BlockCase> cases = {
        {0, {0}},
        {8, {8, 0}},
        {13, {8, 5}},
        {16, {8, 8, 0}},
    };
    for (const auto& c : cases) {
        const std::string bytes = Counting(c.size);
        RecordingStream stream(bytes);
        TMyByteArray buff(test::kBlockLength, 0);
        const std::string bits = test::FileToBin(stream, static_cast<std::int64_t>(c.size), buff);
        EXPECT_EQ(stream.reads, c.reads) << c.size;
        // The 3 stale elements left in the buffer by the 5-byte read of 13 bytes leave no trace.
        EXPECT_EQ(bits, test::PlainBitText(bytes)) << c.size;
    }
}

TEST(FileToBin, NeverRendersMoreThanTheMeasuredSize)
{
    const std::string bytes = Counting(20);
    test::MemoryStream grown(bytes);
    TMyByteArray buff(test::kBlockLength, 0);
    EXPECT_EQ(test::FileToBin(grown, 10, buff), test::PlainBitText(bytes.substr(0, 10)));
}

TEST(FileToBin, AStreamThatEndsEarlyGivesTheTextOfWhatItYielded)
{
    const std::string yielded = Counting(5);
    test::MemoryStream shrunk(yielded);
    TMyByteArray buff(test::kBlockLength, 0);
    EXPECT_EQ(test::FileToBin(shrunk, 13, buff), test::PlainBitText(yielded));
}

}  // namespace
}  // namespace tavrel
