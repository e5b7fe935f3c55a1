#include "format/byte_tokens.h"

#include "cpu/cpu_path.h"
#include "format/bit_text.h"
#include "format/run_tokens.h"

#include <algorithm>
#include <array>
#include <cstring>
#if TAVREL_AVX2_COPIES
#include <immintrin.h>
#endif

namespace tavrel {

namespace {

ByteTokens BuildTable()
{
    ByteTokens table;
    for (std::size_t v = 0; v < 256; ++v) {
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

// Measures eight bytes at a time, from where the digits change inside each byte: with t the changes
// between neighbouring digits, a group has 1 + popcount(t) runs, each giving its letter and
// CR LF and, when longer than one digit, a count; its closing space gives "b" CR LF. So its
// text is 7 + 4 popcount(t) characters, less one per single-digit run.
[[gnu::always_inline]] inline std::int64_t MeasureGroups(const std::uint8_t* bytes, std::size_t count)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = 0x7F * kOnes;
    // Counts the set bits in each byte.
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
// Holds the length of a byte's text in three parts, each looked up by a nibble, 32 bytes at a time:
// the runs of its high four digits taken alone, with its closing space's "b" CR LF; those of its
// low four digits; and, by its middle digits (5 to 2), what joining the two runs that meet there
// changes: one run of 2 or more, 4 characters, instead of two of 3 or 4. The parts are kept 4 above
// their true sum, so that every byte's sum is positive and they can be added unsigned.
struct NibbleParts {
    std::array<std::uint8_t, 16> high{};
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> middle{};
};

constexpr int NibbleRunsLength(unsigned nibble)
{
    int length = 0;
    int run = 1;
    for (int bit = 2; bit >= 0; --bit) {
        if (((nibble >> bit) & 1) == ((nibble >> (bit + 1)) & 1)) {
            ++run;
        } else {
            length += run >= 2 ? 4 : 3;
            run = 1;
        }
    }
    return length + (run >= 2 ? 4 : 3);
}

constexpr NibbleParts kNibbleParts = [] {
    NibbleParts parts;
    for (unsigned n = 0; n < 16; ++n) {
        parts.high[n] = static_cast<std::uint8_t>(NibbleRunsLength(n) + 3);
        parts.low[n] = static_cast<std::uint8_t>(NibbleRunsLength(n));
        const auto bit = [n](int k) { return (n >> k) & 1; };
        const int joined = bit(2) != bit(1) ? 0 : -2 - (bit(3) == bit(2)) - (bit(1) == bit(0));
        parts.middle[n] = static_cast<std::uint8_t>(joined + 4);
    }
    return parts;
}();

// Returns a part's table in both 16-byte lanes, as _mm256_shuffle_epi8 looks up in each lane.
[[gnu::target("avx2")]] inline __m256i LaneTable(const std::array<std::uint8_t, 16>& part)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(part.data())));
}

[[gnu::target("avx2")]] std::int64_t MeasureGroupsAvx2(const std::uint8_t* bytes, std::size_t count)
{
    const __m256i high = LaneTable(kNibbleParts.high);
    const __m256i low = LaneTable(kNibbleParts.low);
    const __m256i middle = LaneTable(kNibbleParts.middle);
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    __m256i sums = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; count - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        // The shifts work on 16-bit lanes: the bits they carry across bytes are masked off.
        const __m256i parts = _mm256_add_epi8(
            _mm256_add_epi8(_mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble)),
                            _mm256_shuffle_epi8(low, _mm256_and_si256(v, lowNibble))),
            _mm256_shuffle_epi8(middle, _mm256_and_si256(_mm256_srli_epi16(v, 2), lowNibble)));
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(parts, _mm256_setzero_si256()));
    }
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    const std::int64_t total = lanes[0] + lanes[1] + lanes[2] + lanes[3] - 4 * static_cast<std::int64_t>(i);
    return total + MeasureGroups(bytes + i, count - i);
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
    if (path != CpuPath::Plain)
        return MeasureGroupsAvx2(bytes, count);
#endif
    return MeasureGroupsPlain(bytes, count);
}

char* AppendGroupTokens(const std::uint8_t* bytes, std::size_t count, char* out, [[maybe_unused]] CpuPath path)
{
#if TAVREL_AVX2_COPIES
    if (path != CpuPath::Plain)
        return RenderGroupsAvx2(bytes, count, out);
#endif
    return RenderGroupsPlain(bytes, count, out);
}

}  // namespace tavrel
