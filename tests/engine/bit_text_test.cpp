#include "bit_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tavrel {
namespace {

TEST(NibbleBits, EntryIsIndexInFourBinaryDigits)
{
    for (int i = 0; i < 16; ++i) {
        std::string expected;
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

// Serves bytes from memory and records the size of every read.
class MemoryStream : public InputStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t count) override
    {
        std::size_t n = std::min(count, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        reads.push_back(n);
        return n;
    }

    std::vector<std::size_t> reads;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::vector<std::uint8_t> Counting(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    return bytes;
}

struct BlockCase {
    std::size_t size;
    std::vector<std::size_t> reads;
};

TEST(FileToBin, ReadsInBlocksOfEightAndRendersOnlyWhatWasRead)
{
    const std::vector<BlockCase> cases = {
        {0, {0}},
        {8, {8, 0}},
        {13, {8, 5}},
        {16, {8, 8, 0}},
    };
    for (const auto& c : cases) {
        const auto bytes = Counting(c.size);
        MemoryStream stream(bytes);
        TMyByteArray buff(kBlockLength, 0);
        const std::string bits = FileToBin(stream, static_cast<std::int64_t>(c.size), buff);
        EXPECT_EQ(stream.reads, c.reads) << c.size;
        // The 3 stale elements left in the buffer by the 5-byte read of 13 bytes leave no trace.
        EXPECT_EQ(bits, BuffToBin(TMyByteArray(bytes.begin(), bytes.end()))) << c.size;
    }
}

TEST(FileToBin, NeverRendersMoreThanTheMeasuredSize)
{
    MemoryStream grown(Counting(20));
    TMyByteArray buff(kBlockLength, 0);
    EXPECT_EQ(FileToBin(grown, 10, buff).size(), 90u);
}

TEST(FileToBin, AStreamThatEndsEarlyGivesTheTextOfWhatItYielded)
{
    const auto yielded = Counting(5);
    MemoryStream shrunk(yielded);
    TMyByteArray buff(kBlockLength, 0);
    EXPECT_EQ(FileToBin(shrunk, 13, buff), BuffToBin(TMyByteArray(yielded.begin(), yielded.end())));
}

}  // namespace
}  // namespace tavrel
