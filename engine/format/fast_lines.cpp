// This file holds the decoder's vector line readers: one body, fast_lines_body.inc, compiled
// once for AVX2 and once for AVX-512. They differ only in how a block of 64 characters becomes
// masks, 32 bytes and a movemask at a time or 64 compares straight into mask registers; the rest
// is the same scalar bit work on those masks.
#include "format/fast_lines.h"

#if TAVREL_AVX2_COPIES
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tavrel {

namespace {

// Returns each bit's xor with every bit below it.
constexpr std::uint64_t PrefixXor(std::uint64_t x)
{
    for (int shift = 1; shift < 64; shift *= 2)
        x ^= x << shift;
    return x;
}

// Sets bit j where place p + j of the bit text, p ≡ phase (mod 9), is a group's place `at`.
constexpr std::array<std::uint64_t, 9> GroupPlaces(unsigned at)
{
    std::array<std::uint64_t, 9> masks{};
    for (unsigned phase = 0; phase < 9; ++phase)
        for (unsigned j = 0; j < 64; ++j)
            if ((phase + j) % 9 == at)
                masks[phase] |= std::uint64_t{1} << j;
    return masks;
}
constexpr auto kGroupStarts = GroupPlaces(0);
constexpr auto kSpaces = GroupPlaces(8);

constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed[v] |= static_cast<std::uint8_t>(((v >> bit) & 1) << (7 - bit));
    return reversed;
}();

// Turns the bits of each of `count` bytes the other way round, 32 at a time: the buffer holds a
// whole number of 32 bytes past them.
[[gnu::target("avx2")]] inline void ReverseBits(std::uint8_t* bytes, std::size_t count)
{
    const __m256i reversedLow = _mm256_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D,
                                                 0x03, 0x0B, 0x07, 0x0F, 0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E,
                                                 0x01, 0x09, 0x05, 0x0D, 0x03, 0x0B, 0x07, 0x0F);
    const __m256i reversedHigh = _mm256_slli_epi16(reversedLow, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (std::size_t at = 0; at < count; at += 32) {
        const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i low = _mm256_and_si256(v, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + at),
                           _mm256_or_si256(_mm256_shuffle_epi8(reversedHigh, low), _mm256_shuffle_epi8(reversedLow, high)));
    }
}

// A stretch of lines at most this many blocks of 64 characters long is checked at once.
constexpr std::size_t kStretchBlocks = 64;
// Each line is 3 characters at least.
constexpr std::size_t kStretchLines = kStretchBlocks * 64 / 3 + 4;
// Each character stands for at most 2 places of the bit text.
constexpr std::size_t kStretchWords = (8 + 2 * 64 * kStretchBlocks) / 64 + 2;

// Counts the characters of the lines that give the first `digits` digits of a group, held in
// the low bits of `value`: 3 for a run of one digit, 4 for a longer one.
constexpr unsigned LinesLength(unsigned value, unsigned digits)
{
    unsigned length = 0;
    for (unsigned at = 0; at < digits;) {
        const unsigned digit = value >> (digits - 1 - at) & 1;
        unsigned run = 1;
        while (at + run < digits && (value >> (digits - 1 - at - run) & 1) == digit)
            ++run;
        length += run == 1 ? 3 : 4;
        at += run;
    }
    return length;
}

constexpr auto kPartLength = [] {
    std::array<std::array<std::uint8_t, 256>, 9> length{};
    for (unsigned digits = 0; digits <= 8; ++digits)
        for (unsigned value = 0; value < (1u << digits); ++value)
            length[digits][value] = static_cast<std::uint8_t>(LinesLength(value, digits));
    return length;
}();

// Counts, for each byte, its group's lines: its runs' and its space's.
constexpr auto kGroupLines = [] {
    std::array<std::uint8_t, 256> lines{};
    for (unsigned v = 0; v < 256; ++v)
        lines[v] = static_cast<std::uint8_t>(2 + std::popcount((v ^ v >> 1) & 0x7Fu));
    return lines;
}();

// Where the text from the start of the current group on repeats the group before it, takes
// whole copies of that group's lines at once: each gives the same byte again and leaves the
// group state as it was, one copy further on. Runs of equal bytes are common in real files
// (zero padding above all), and a copy is checked far faster than its lines are read. The
// group before must have been read whole by this decoder, from `text`: with `made` bytes
// completed in this piece, two make sure, as the first may have started in the piece before
// or, for a second decoder, lack the group's earlier digits.
[[gnu::target("avx2")]] const char* Repeats(DecodeState& state, const char* text, const char* p, const char* end,
                                            std::uint8_t*& out, std::size_t made)
{
    if (made < 2)
        return p;
    const std::uint8_t before = out[-1];
    const std::size_t period = kPartLength[8][before] + 3;
    const char* const group = p - kPartLength[static_cast<unsigned>(state.digits)][state.value & 0xFF];
    if (static_cast<std::size_t>(group - text) < period)
        return p;
    const char* same = group;
    while (end - same >= 32) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(same));
        const __m256i earlier = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(same - period));
        const auto equal = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(now, earlier)));
        if (equal != ~std::uint32_t{0}) {
            same += std::countr_one(equal);
            break;
        }
        same += 32;
    }
    if (end - same < 32)
        while (same < end && *same == same[-static_cast<std::ptrdiff_t>(period)])
            ++same;
    if (same < p)
        return p;
    const std::size_t copies = static_cast<std::size_t>(same - p) / period;
    std::memset(out, before, copies);
    out += copies;
    state.line += static_cast<std::int64_t>(copies * kGroupLines[before]);
    return p + copies * period;
}

// Holds the masks of one block of 64 characters: bit i of each is character i's.
struct BlockMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t digit;  // marks a count, "2" to "8"
    // These mark where the count of a line 1 to 3 characters before stands for the first
    // (second) of this character's two places of the bit text: a count of c takes the first c of
    // its line's 8.
    std::uint64_t countFirst;
    std::uint64_t countSecond;
};

namespace avx2 {

// Returns a mask with bit i set where character i of the 64 in `low` and `high` is c.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Where(__m256i low, __m256i high, char c)
{
    const __m256i wanted = _mm256_set1_epi8(c);
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    return lowBits | std::uint64_t{highBits} << 32;
}

// Returns, for each character, its value if it is a count, "2" to "8", else 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CountValues(__m256i chars)
{
    const __m256i isCount = _mm256_and_si256(_mm256_cmpgt_epi8(chars, _mm256_set1_epi8('1')),
                                             _mm256_cmpgt_epi8(_mm256_set1_epi8('9'), chars));
    return _mm256_and_si256(_mm256_sub_epi8(chars, _mm256_set1_epi8('0')), isCount);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Over(__m256i counts, char than)
{
    return _mm256_cmpgt_epi8(counts, _mm256_set1_epi8(than));
}

// Sets bit i of `low` where the count k characters before character i of the 32 in `now` (the
// last ones of `before` coming first) is more than 2k and, in `high`, more than 2k + 1.
[[gnu::target("avx2"), gnu::always_inline]] inline void CountsBefore(__m256i before, __m256i now, std::uint32_t& low,
                                                                    std::uint32_t& high)
{
    const __m256i joined = _mm256_permute2x128_si256(before, now, 0x21);
    const __m256i one = _mm256_alignr_epi8(now, joined, 15);
    const __m256i two = _mm256_alignr_epi8(now, joined, 14);
    const __m256i three = _mm256_alignr_epi8(now, joined, 13);
    low = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(Over(one, 2), Over(two, 4)), Over(three, 6))));
    high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(Over(one, 3), Over(two, 5)), Over(three, 7))));
}

// Gives the masks of each block in turn, 32 characters at a time.
class Blocks {
public:
    [[gnu::target("avx2"), gnu::always_inline]] inline BlockMasks Next(const char* base)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32));
        const __m256i countsLow = CountValues(low);
        const __m256i countsHigh = CountValues(high);
        const __m256i zero = _mm256_setzero_si256();
        const auto digitLow = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(countsLow, zero)));
        const auto digitHigh = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(countsHigh, zero)));
        std::uint32_t lowFirst, lowSecond, highFirst, highSecond;
        CountsBefore(countsBefore_, countsLow, lowFirst, lowSecond);
        CountsBefore(countsLow, countsHigh, highFirst, highSecond);
        countsBefore_ = countsHigh;
        return {
            .cr = Where(low, high, '\r'),
            .lf = Where(low, high, '\n'),
            .a = Where(low, high, 'a'),
            .b = Where(low, high, 'b'),
            .digit = std::uint64_t{digitHigh} << 32 | digitLow,
            .countFirst = std::uint64_t{highFirst} << 32 | lowFirst,
            .countSecond = std::uint64_t{highSecond} << 32 | lowSecond,
        };
    }

private:
    // A stretch starts at a line start: no count stands before it.
    __m256i countsBefore_{};
};

#define TAVREL_FAST_LINES_TARGET gnu::target("avx2,bmi,bmi2")
#include "format/fast_lines_body.inc"
#undef TAVREL_FAST_LINES_TARGET

}  // namespace avx2

namespace avx512 {

#define TAVREL_AVX512 "avx512f,avx512bw,avx2,bmi,bmi2"

[[gnu::target(TAVREL_AVX512), gnu::always_inline]] inline std::uint64_t Where(__m512i chars, char c)
{
    return _mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8(c));
}

// Returns a mask with bit i set where character i is a count of more than `than` (`digit`
// marks where it is a count).
[[gnu::target(TAVREL_AVX512), gnu::always_inline]] inline std::uint64_t Over(__m512i chars, std::uint64_t digit,
                                                                           int than)
{
    return _mm512_mask_cmpgt_epu8_mask(digit, chars, _mm512_set1_epi8(static_cast<char>('0' + than)));
}

// Gives the masks of each block in turn, 64 characters at once, straight into mask registers.
class Blocks {
public:
    [[gnu::target(TAVREL_AVX512), gnu::always_inline]] inline BlockMasks Next(const char* base)
    {
        const __m512i chars = _mm512_loadu_si512(base);
        const std::uint64_t digit =
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(chars, _mm512_set1_epi8('2')), _mm512_set1_epi8(6));
        // A count of c covers the first place of the k-th character after it when c > 2k, the
        // second when c > 2k + 1; what passes the end of the block goes on into the next.
        const std::uint64_t over2 = Over(chars, digit, 2), over3 = Over(chars, digit, 3);
        const std::uint64_t over4 = Over(chars, digit, 4), over5 = Over(chars, digit, 5);
        const std::uint64_t over6 = Over(chars, digit, 6), over7 = Over(chars, digit, 7);
        const BlockMasks masks{
            .cr = Where(chars, '\r'),
            .lf = Where(chars, '\n'),
            .a = Where(chars, 'a'),
            .b = Where(chars, 'b'),
            .digit = digit,
            .countFirst = (over2 << 1 | over4 << 2 | over6 << 3) | firstCarry_,
            .countSecond = (over3 << 1 | over5 << 2 | over7 << 3) | secondCarry_,
        };
        firstCarry_ = over2 >> 63 | over4 >> 62 | over6 >> 61;
        secondCarry_ = over3 >> 63 | over5 >> 62 | over7 >> 61;
        return masks;
    }

private:
    std::uint64_t firstCarry_ = 0;
    std::uint64_t secondCarry_ = 0;
};

#define TAVREL_FAST_LINES_TARGET gnu::target(TAVREL_AVX512)
#include "format/fast_lines_body.inc"
#undef TAVREL_FAST_LINES_TARGET
#undef TAVREL_AVX512

}  // namespace avx512

}  // namespace

const char* FastLines(CpuPath path, DecodeState& state, const char* text, const char* p, const char* end,
                      std::uint8_t* start, std::uint8_t*& out)
{
    switch (path) {
    case CpuPath::Avx512:
        return avx512::Lines(state, text, p, end, start, out);
    case CpuPath::Avx2:
        return avx2::Lines(state, text, p, end, start, out);
    case CpuPath::Plain:
        break;
    }
    return p;
}

}  // namespace tavrel

#else

namespace tavrel {

const char* FastLines(CpuPath, DecodeState&, const char*, const char* p, const char*, std::uint8_t*, std::uint8_t*&)
{
    return p;
}

}  // namespace tavrel

#endif
