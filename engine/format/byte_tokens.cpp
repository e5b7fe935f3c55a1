#include "format/byte_tokens.h"

#include "format/bit_text.h"
#include "format/run_tokens.h"
#include "pipeline/cpu_path.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

namespace {

ByteTokens BuildTable()
{
    ByteTokens table;
    for (int v = 0; v < 256; ++v) {
        TokenList tokens;
        // A following "0" closes the group's space run, so the scan emits its "b" too.
        std::string bits = BuffToBin(TMyByteArray{static_cast<std::uint8_t>(v)}) + "0";
        BinToRuns(bits, tokens, [] {});
        const std::string& text = tokens.Text();
        std::memcpy(table.text[v].data(), text.data(), text.size());
        table.length[v] = static_cast<std::uint8_t>(text.size());
        for (std::size_t k = 0; k < 8; ++k)
            std::memcpy(table.eightText[v].data() + k * text.size(), text.data(), text.size());
        table.eightLength[v] = static_cast<std::uint8_t>(8 * text.size());
    }
    return table;
}

}  // namespace

const ByteTokens& ByteTokenTable()
{
    static const ByteTokens table = BuildTable();
    return table;
}

namespace {

// Eight bytes at a time, from where the digits change inside each byte: with t the changes
// between neighbouring digits, a group has 1 + popcount(t) runs, each giving its letter and
// CR LF and, when longer than one digit, a count; its closing space gives "b" CR LF. So its
// text is 7 + 4 popcount(t) characters, less one per single-digit run.
[[gnu::always_inline]] inline std::int64_t MeasureGroups(const std::uint8_t* bytes, std::size_t count)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = 0x7F * kOnes;
    // Count of set bits in each byte.
    const auto bytePopcount = [](std::uint64_t x) {
        x -= (x >> 1) & (0x55 * kOnes);
        x = (x & (0x33 * kOnes)) + ((x >> 2) & (0x33 * kOnes));
        return (x + (x >> 4)) & (0x0F * kOnes);
    };
    const auto sumOfBytes = [](std::uint64_t x) {
        x = (x & 0x00FF00FF00FF00FF) + ((x >> 8) & 0x00FF00FF00FF00FF);
        return static_cast<std::int64_t>((x * 0x0001000100010001) >> 48);
    };
    // Per-byte sums stay below 256 for this many words: at most 8 per byte and word.
    constexpr std::size_t kWordsPerSum = 31;

    std::int64_t total = 0;
    std::size_t i = 0;
    while (count - i >= 8) {
        const std::size_t words = std::min((count - i) / 8, kWordsPerSum);
        std::uint64_t changes = 0;
        std::uint64_t singles = 0;
        for (std::size_t w = 0; w < words; ++w, i += 8) {
            std::uint64_t v;
            std::memcpy(&v, bytes + i, 8);
            const std::uint64_t t = (v ^ (v >> 1)) & kLow7;
            changes += bytePopcount(t);
            // A digit is a run of its own when it differs from both neighbours; the group's
            // first and last digits have a space on one side.
            singles += bytePopcount(t & ((t << 1) | kOnes)) + ((t >> 6) & kOnes);
        }
        total += static_cast<std::int64_t>(7 * 8 * words) + 4 * sumOfBytes(changes) - sumOfBytes(singles);
    }
    const auto& length = ByteTokenTable().length;
    for (; i < count; ++i)
        total += length[bytes[i]];
    return total;
}

// Eight equal bytes, common in real files, take one copy of their joint text: seven times
// fewer stores, and for a run of 0x00 nearly all of the time.
[[gnu::always_inline]] inline char* RenderGroups(const std::uint8_t* bytes, std::size_t count, char* out)
{
    const ByteTokens& table = ByteTokenTable();
    const auto one = [&](std::uint8_t v) {
        std::memcpy(out, table.text[v].data(), ByteTokens::kSlot);
        out += table.length[v];
    };
    std::size_t i = 0;
    for (; count - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::uint8_t v = bytes[i];
        if (word == std::uint64_t{0x0101010101010101} * v) {
            // Copies of a fixed size compile to a few wide stores; within the room of 8 slots.
            if (table.eightLength[v] <= 64)
                std::memcpy(out, table.eightText[v].data(), 64);
            else
                std::memcpy(out, table.eightText[v].data(), ByteTokens::kEightSlot);
            out += table.eightLength[v];
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k)
            one(bytes[i + k]);
    }
    for (; i < count; ++i)
        one(bytes[i]);
    return out;
}

// Each loop is compiled twice, plainly and for AVX2, and the caller's CpuPath picks a copy.
std::int64_t MeasureGroupsPlain(const std::uint8_t* bytes, std::size_t count)
{
    return MeasureGroups(bytes, count);
}

char* RenderGroupsPlain(const std::uint8_t* bytes, std::size_t count, char* out)
{
    return RenderGroups(bytes, count, out);
}

#if TAVREL_AVX2_COPIES
[[gnu::target("avx2")]] std::int64_t MeasureGroupsAvx2(const std::uint8_t* bytes, std::size_t count)
{
    return MeasureGroups(bytes, count);
}

[[gnu::target("avx2")]] char* RenderGroupsAvx2(const std::uint8_t* bytes, std::size_t count, char* out)
{
    return RenderGroups(bytes, count, out);
}
#endif

}  // namespace

std::int64_t OpenTokenTextLength(const std::uint8_t* bytes, std::size_t count, [[maybe_unused]] CpuPath path)
{
#if TAVREL_AVX2_COPIES
    if (path == CpuPath::Avx2)
        return MeasureGroupsAvx2(bytes, count);
#endif
    return MeasureGroupsPlain(bytes, count);
}

char* AppendGroupTokens(const std::uint8_t* bytes, std::size_t count, char* out, [[maybe_unused]] CpuPath path)
{
#if TAVREL_AVX2_COPIES
    if (path == CpuPath::Avx2)
        return RenderGroupsAvx2(bytes, count, out);
#endif
    return RenderGroupsPlain(bytes, count, out);
}

}  // namespace tavrel
