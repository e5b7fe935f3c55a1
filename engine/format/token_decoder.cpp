#include "format/token_decoder.h"

#include "int_to_str.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if TAVREL_AVX2_COPIES
#include <immintrin.h>
#endif

namespace tavrel {

namespace {

constexpr const char* kNotAToken = "is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")";
constexpr const char* kNoLineEnd = "does not end with CR LF";

bool IsLetter(char c)
{
    return c == 'a' || c == 'b';
}

}  // namespace

void TokenDecoder::Refuse(const char* what) const
{
    throw NotATokenText("Line " + IntToStr(line_) + " " + what);
}

// Reads the line at p: the characters it took, or 0 when the piece ends before the line does.
std::size_t TokenDecoder::Line(const char* p, const char* end, std::uint8_t*& out)
{
    const auto left = static_cast<std::size_t>(end - p);
    std::size_t at = 0;  // of the letter
    int count = 1;
    if (p[0] >= '2' && p[0] <= '8') {
        count = p[0] - '0';
        at = 1;
    }
    if (left <= at)
        return 0;
    if (!IsLetter(p[at]))
        Refuse(kNotAToken);
    if (left <= at + 1)
        return 0;
    if (p[at + 1] != '\r')
        Refuse(p[at + 1] == '\n' ? kNoLineEnd : kNotAToken);
    if (left <= at + 2)
        return 0;
    if (p[at + 2] != '\n')
        Refuse(kNoLineEnd);
    Run(p[at], count, out);
    ++line_;
    return at + 3;
}

void TokenDecoder::Run(char letter, int count, std::uint8_t*& out)
{
    if (digits_ == 8) {
        if (letter != 'b' || count != 1)
            Refuse("is not the \"b\" of the space that ends a group");
        *out++ = static_cast<std::uint8_t>(value_);
        digits_ = 0;
        value_ = 0;
        last_ = 0;
        return;
    }
    if (letter == last_)
        Refuse("splits a run of equal digits in two");
    if (digits_ + count > 8)
        Refuse("makes a group of more than 8 digits");
    value_ = (value_ << count) | (letter == 'b' ? (1u << count) - 1 : 0u);
    digits_ += count;
    last_ = letter;
}

// What Line and Run do to the lines of a well-formed text, with no choice that depends on what
// the text holds, so that the processor never guesses wrong (masks, not ?:, which compilers turn
// into jumps here). Stops at the first line that is not plainly right, or where fewer than 4
// characters are left, for Line to take or refuse.
const char* TokenDecoder::PlainLines(const char* p, const char* end, std::uint8_t*& out)
{
    unsigned digits = static_cast<unsigned>(digits_);
    unsigned value = value_;
    unsigned last = static_cast<unsigned char>(last_);
    std::int64_t line = line_;
    std::uint8_t* at = out;
    constexpr std::uint32_t kLineEnd = '\r' | '\n' << 8;
    while (end - p >= 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        const unsigned first = word & 0xFF;
        const unsigned counted = first - '2' <= 6u;
        const unsigned countedMask = 0u - counted;
        const unsigned count = 1 + ((first - '1') & countedMask);
        const unsigned letter = (((word >> 8) & 0xFF) & countedMask) | (first & ~countedMask);
        const std::uint32_t lineEnd = ((word >> 16) & countedMask) | ((word >> 8) & 0xFFFF & ~countedMask);
        const unsigned isB = letter == 'b';
        const unsigned space = digits == 8;
        const unsigned spaceMask = 0u - space;
        const unsigned spaceRight = isB & (counted ^ 1);
        const unsigned runRight = (letter != last) & (digits + count <= 8);
        const unsigned right = (isB | (letter == 'a')) & (lineEnd == kLineEnd) &
                               ((spaceRight & space) | (runRight & (space ^ 1)));
        if (!right)
            break;
        // Room for one byte more than completed is always there; the store counts at a space.
        *at = static_cast<std::uint8_t>(value);
        at += space;
        value = ((value << count) | (((1u << count) - 1) & (0u - isB))) & ~spaceMask;
        digits = (digits + count) & ~spaceMask;
        last = letter & ~spaceMask;
        p += 3 + counted;
        ++line;
    }
    digits_ = static_cast<int>(digits);
    value_ = value;
    last_ = static_cast<char>(last);
    line_ = line;
    out = at;
    return p;
}

#if TAVREL_AVX2_COPIES
namespace {

// Bit i set where character i of the 64 at p is c.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Where(__m256i low, __m256i high, char c)
{
    const __m256i wanted = _mm256_set1_epi8(c);
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    return lowBits | std::uint64_t{highBits} << 32;
}

// Of each character, its value if it is a count, "2" to "8", else 0.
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

// Bit i set where the count k characters before character i of the 32 in `now` (the last ones
// of `before` coming first) is more than `low` and, in `high`, more than `low` + 1.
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

// Each bit's xor with every bit below it.
constexpr std::uint64_t PrefixXor(std::uint64_t x)
{
    for (int shift = 1; shift < 64; shift *= 2)
        x ^= x << shift;
    return x;
}

// Bit j set where place p + j of the bit text, p ≡ phase (mod 9), is a group's place `at`.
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

// The characters of the lines that give the first `digits` digits of a group, held in the low
// bits of `value`: 3 for a run of one digit, 4 for a longer one.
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

// Of each byte, its group's lines: its runs' and its space's.
constexpr auto kGroupLines = [] {
    std::array<std::uint8_t, 256> lines{};
    for (unsigned v = 0; v < 256; ++v)
        lines[v] = static_cast<std::uint8_t>(2 + std::popcount((v ^ v >> 1) & 0x7Fu));
    return lines;
}();

}  // namespace

// Where the text from the start of the current group on repeats the group before it, takes
// whole copies of that group's lines at once: each gives the same byte again and leaves the
// group state as it was, one copy further on. Runs of equal bytes are common in real files
// (zero padding above all), and a copy is checked far faster than its lines are read. The
// group before must have been read whole by this decoder, from `text`: with `made` bytes
// completed in this piece, two make sure, as the first may have started in the piece before
// or, for a second decoder, lack the group's earlier digits.
[[gnu::target("avx2")]] const char* TokenDecoder::Repeats(const char* text, const char* p, const char* end,
                                                          std::uint8_t*& out, std::size_t made)
{
    if (made < 2)
        return p;
    const std::uint8_t before = out[-1];
    const std::size_t period = kPartLength[8][before] + 3;
    const char* const group = p - kPartLength[static_cast<unsigned>(digits_)][value_ & 0xFF];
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
    line_ += static_cast<std::int64_t>(copies * kGroupLines[before]);
    return p + copies * period;
}

// PlainLines on stretches of 64 blocks of 64 characters, with no step of its own for a line:
// masks of where each kind of character stands check the lines' form a block at a time, and
// give each line's run of the bit text as a field of places, so that picking the fields out of
// a mask lays the runs end to end and says where each one starts. The runs' letters go onto
// those places in bulk, and the group rules are masks over the places: every 9th place is a
// space, a run of its own that is "b"; a run that starts inside a group has the other letter
// than the run before. A block of the wrong form ends the stretch before it; a stretch whose
// runs break a group rule is left whole, with everything after it, to the plain reader, which
// names the line. Returns the start of the first line not taken.
[[gnu::target("avx2,bmi,bmi2")]] const char* TokenDecoder::FastLines(const char* text, const char* p, const char* end,
                                                                      std::uint8_t* start, std::uint8_t*& out)
{
    const char* taken = p;
    bool formRight = true;
    while (formRight) {
        taken = Repeats(text, taken, end, out, static_cast<std::size_t>(out - start));
        if (end - taken < 64)
            break;
        // Each stretch starts at a line start: the text before it ends with a line end.
        std::uint64_t lfBefore = std::uint64_t{1} << 63;
        std::uint64_t crBefore = 0, letterBefore = 0, digitBefore = 0, bBefore = 0;
        __m256i countsBefore = _mm256_setzero_si256();
        // Places of the bit text are counted from the start of the group the stretch starts in.
        const auto first = static_cast<unsigned>(digits_);
        std::uint64_t starts[kStretchWords];   // the places where a run starts
        std::uint64_t bLines[kStretchLines / 64 + 2];  // of each line, 1 for "b"
        std::uint64_t startsNow = 0, bLinesNow = 0;
        std::uint64_t firstBefore = 0, secondBefore = 0;
        unsigned place = first, word = 0, bLineBits = 0, bLineWord = 0;
        std::int64_t lines = 0;
        const char* base = taken;
        for (std::size_t block = 0; block < kStretchBlocks && end - base >= 64; ++block, base += 64) {
            // The next blocks are asked for ahead: the text was just read in by another core, or
            // pushed out by the read of the next chunk.
            _mm_prefetch(base + 1024, _MM_HINT_T0);
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32));
            const std::uint64_t cr = Where(low, high, '\r');
            const std::uint64_t lf = Where(low, high, '\n');
            const std::uint64_t a = Where(low, high, 'a');
            const std::uint64_t b = Where(low, high, 'b');
            const __m256i countsLow = CountValues(low);
            const __m256i countsHigh = CountValues(high);
            const __m256i zero = _mm256_setzero_si256();
            const std::uint64_t digit =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(countsLow, zero))) |
                std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(countsHigh, zero)))}
                    << 32;
            const std::uint64_t letter = a | b;
            const std::uint64_t afterDigit = digit << 1 | digitBefore >> 63;
            // Each line is an optional count, a letter, CR, LF.
            const std::uint64_t wrong = ~(cr | lf | letter | digit) | (lf ^ (cr << 1 | crBefore >> 63)) |
                                        (cr ^ (letter << 1 | letterBefore >> 63)) |
                                        (letter & ~(afterDigit | lf << 1 | lfBefore >> 63)) |
                                        (digit & ~(lf << 1 | lfBefore >> 63));
            if (wrong != 0) {
                formRight = false;
                break;
            }
            // The places of a line's run, two to a character: a count of c takes the first c of
            // the 8 bits of its line's 4 characters, a line without a count the first bit of its
            // letter. The first of them is where the run starts; picking those bits out of the
            // run starts gives them one after another, a line's at once.
            std::uint32_t lowLow, lowHigh, highLow, highHigh;
            CountsBefore(countsBefore, countsLow, lowLow, lowHigh);
            CountsBefore(countsLow, countsHigh, highLow, highHigh);
            const std::uint64_t runStart = digit | (letter & ~afterDigit);
            const std::uint64_t firstPlace = runStart | (std::uint64_t{highLow} << 32 | lowLow);
            const std::uint64_t secondPlace = digit | (std::uint64_t{highHigh} << 32 | lowHigh);
            constexpr std::uint64_t kEven = 0x5555555555555555, kOdd = ~kEven;
            for (const unsigned half : {0u, 32u}) {
                const std::uint64_t places =
                    _pdep_u64(firstPlace >> half, kEven) | _pdep_u64(secondPlace >> half, kOdd);
                const std::uint64_t newStarts = _pext_u64(_pdep_u64(runStart >> half, kEven), places);
                startsNow |= newStarts << place;
                starts[word] = startsNow;
                // What did not fit in this word, the shift split in two to stay under 64.
                const std::uint64_t spilled = (newStarts >> 1) >> (63 - place);
                place += static_cast<unsigned>(std::popcount(places));
                const unsigned next = place >> 6;
                word += next;
                startsNow = next != 0 ? spilled : startsNow;
                starts[word] = startsNow;
                place &= 63;
            }
            const std::uint64_t bAtEnd = b << 2 | bBefore >> 62;
            const std::uint64_t bits = _pext_u64(bAtEnd, lf);
            const auto count = static_cast<unsigned>(std::popcount(lf));
            bLinesNow |= bits << bLineBits;
            if (bLineBits + count >= 64) {
                bLines[bLineWord++] = bLinesNow;
                bLinesNow = bits >> (64 - bLineBits);
            }
            bLineBits = (bLineBits + count) & 63;
            lines += count;
            lfBefore = lf;
            crBefore = cr;
            letterBefore = letter;
            digitBefore = digit;
            bBefore = b;
            firstBefore = firstPlace;
            secondBefore = secondPlace;
            countsBefore = countsHigh;
        }
        if (lines == 0)
            break;
        // The stretch ends after the last line end of its last block, base - 64 (every 64
        // characters hold one: a line has 4 at most); the places of the line that block ends
        // inside belong to the next stretch.
        const char* const stretchTaken = base - std::countl_zero(lfBefore);
        {
            const std::uint64_t ended = ~std::uint64_t{0} >> std::countl_zero(lfBefore);
            const auto unended =
                static_cast<unsigned>(std::popcount(firstBefore & ~ended) + std::popcount(secondBefore & ~ended));
            const unsigned all = word * 64 + place - unended;
            word = all / 64;
            place = all % 64;
            starts[word] &= _bzhi_u64(~std::uint64_t{0}, place);
        }
        bLines[bLineWord] = bLinesNow;
        bLines[bLineWord + 1] = 0;

        // The letters: a run's place holds whether its letter differs from the run's before. The
        // digits, every place but the spaces, go one after another into `digitBits`.
        const unsigned lastBefore = static_cast<unsigned char>(last_);
        const std::uint64_t bBeforeFirst = lastBefore == 'b';
        std::uint64_t bLineBefore = bBeforeFirst, letterCarry = 0 - bBeforeFirst, broken = 0;
        std::size_t linesRead = 0;
        alignas(32) std::uint64_t digitBits[kStretchWords + 4];
        std::uint64_t digitsNow = 0;
        unsigned digitWord = 0, digitCount = 0;
        for (unsigned w = 0, phase = 0; w <= word; ++w, phase = phase == 8 ? 0 : phase + 1) {
            const std::uint64_t runs = starts[w];
            const auto runCount = static_cast<unsigned>(std::popcount(runs));
            const std::size_t at = linesRead >> 6, shift = linesRead & 63;
            const std::uint64_t read = bLines[at] >> shift | (bLines[at + 1] << 1) << (63 - shift);
            const std::uint64_t bRuns = _bzhi_u64(read, runCount);
            const std::uint64_t changes = _bzhi_u64(bRuns ^ (bRuns << 1 | bLineBefore), runCount);
            if (runCount > 0)
                bLineBefore = bRuns >> (runCount - 1) & 1;
            linesRead += runCount;
            const std::uint64_t changed = _pdep_u64(changes, runs);
            std::uint64_t text = PrefixXor(changed) ^ letterCarry;
            letterCarry = 0 - (text >> 63);
            const std::uint64_t made = w == word ? _bzhi_u64(~std::uint64_t{0}, place) : ~std::uint64_t{0};
            std::uint64_t covered = made;
            std::uint64_t inner = ~(kSpaces[phase] | kGroupStarts[phase]);
            if (w == 0) {
                const std::uint64_t earlier = _bzhi_u64(~std::uint64_t{0}, first);
                const unsigned value = static_cast<unsigned>(value_);
                text = (text & ~earlier) | (first == 0 ? 0 : kReversed[value << (8 - first) & 0xFF]);
                covered &= ~earlier;
                // A second decoder's first run is checked against the run before at the join.
                if (lastBefore == 0)
                    inner &= ~(std::uint64_t{1} << first);
            }
            const std::uint64_t spaces = kSpaces[phase] & covered;
            const std::uint64_t groupStarts = kGroupStarts[phase] & covered;
            broken |= ((spaces | groupStarts) & ~runs) | (spaces & ~text) | (inner & covered & runs & ~changed);
            const std::uint64_t digitPlaces = made & ~kSpaces[phase];
            const std::uint64_t digits = _pext_u64(text, digitPlaces);
            const auto count = static_cast<unsigned>(std::popcount(digitPlaces));
            digitsNow |= digits << digitCount;
            if (digitCount + count >= 64) {
                digitBits[digitWord++] = digitsNow;
                digitsNow = (digits >> 1) >> (63 - digitCount);
            }
            digitCount = (digitCount + count) & 63;
        }
        if (broken != 0)
            break;
        digitBits[digitWord] = digitsNow;
        // Each group is a byte whose first digit is its highest bit.
        auto* const bytes = reinterpret_cast<std::uint8_t*>(digitBits);
        const unsigned places = word * 64 + place;
        const unsigned groups = places / 9;
        const unsigned digits = places - groups * 9;
        value_ = digits == 0 ? 0u : static_cast<unsigned>(kReversed[bytes[groups]] >> (8 - digits));
        digits_ = static_cast<int>(digits);
        last_ = digits == 0 ? 0 : (value_ & 1) != 0 ? 'b' : 'a';
        ReverseBits(bytes, groups);
        std::memcpy(out, bytes, groups);
        out += groups;
        line_ += lines;
        taken = stretchTaken;
    }
    return taken;
}
#else
const char* TokenDecoder::FastLines(const char*, const char* p, const char*, std::uint8_t*, std::uint8_t*&)
{
    return p;
}
#endif

std::size_t TokenDecoder::Feed(std::string_view text, std::uint8_t* out)
{
    std::uint8_t* const start = out;
    const char* p = text.data();
    const char* const end = p + text.size();
    // Completes a line the last piece cut off.
    while (pendingSize_ > 0 && pendingSize_ < sizeof pending_ && p < end) {
        pending_[pendingSize_++] = *p++;
        if (Line(pending_, pending_ + pendingSize_, out) > 0)
            pendingSize_ = 0;
    }
    while (p < end) {
        if (path_ == CpuPath::Avx2)
            p = FastLines(text.data(), p, end, start, out);
        p = PlainLines(p, end, out);
        if (p == end)
            break;
        const std::size_t used = Line(p, end, out);
        if (used == 0) {
            pendingSize_ = static_cast<std::size_t>(end - p);
            std::memcpy(pending_, p, pendingSize_);
            break;
        }
        p += used;
    }
    return static_cast<std::size_t>(out - start);
}

bool TokenDecoder::StartOnGuess(std::string_view text)
{
    // Each of the 9 group states a line start can be in, followed over the first lines until
    // only one is left that fits them.
    constexpr int kStates = 9;
    constexpr int kLinesToFollow = 256;
    unsigned digits[kStates];
    char last[kStates] = {};
    for (int d = 0; d < kStates; ++d)
        digits[d] = static_cast<unsigned>(d);
    unsigned alive = (1u << kStates) - 1;
    char first = 0;
    std::size_t at = 0;
    for (int lines = 0; lines < kLinesToFollow && std::popcount(alive) > 1; ++lines) {
        unsigned count = 1;
        if (at < text.size() && text[at] >= '2' && text[at] <= '8')
            count = static_cast<unsigned>(text[at++] - '0');
        if (text.size() - at < 3 || !IsLetter(text[at]) || text[at + 1] != '\r' || text[at + 2] != '\n')
            break;
        const char letter = text[at];
        at += 3;
        if (lines == 0)
            first = letter;
        for (int d = 0; d < kStates; ++d) {
            if (digits[d] == 8) {
                if (letter != 'b' || count != 1)
                    alive &= ~(1u << d);
                digits[d] = 0;
                last[d] = 0;
                continue;
            }
            if (letter == last[d] || digits[d] + count > 8)
                alive &= ~(1u << d);
            digits[d] += count;
            last[d] = letter;
        }
    }
    if (first == 0 || alive == 0)
        return false;
    guessedDigits_ = std::countr_zero(alive);
    firstLetter_ = first;
    digits_ = guessedDigits_;
    value_ = 0;
    last_ = 0;
    line_ = 1;
    return true;
}

bool TokenDecoder::Join(TokenDecoder& second, std::uint8_t* made, std::size_t count)
{
    if (second.guessedDigits_ != digits_ || second.line_ == 1 || pendingSize_ != 0 ||
        (digits_ != 8 && second.firstLetter_ == last_))
        return false;
    if (count > 0)
        made[0] = static_cast<std::uint8_t>(made[0] | value_ << (8 - digits_));
    else
        second.value_ |= value_ << (second.digits_ - digits_);
    line_ += second.line_ - 1;
    digits_ = second.digits_;
    value_ = second.value_;
    last_ = second.last_;
    std::memcpy(pending_, second.pending_, sizeof pending_);
    pendingSize_ = second.pendingSize_;
    return true;
}

std::size_t TokenDecoder::Finish(std::uint8_t* out)
{
    if (pendingSize_ > 0)
        Refuse(std::find_if(pending_, pending_ + pendingSize_, IsLetter) != pending_ + pendingSize_ ? kNoLineEnd
                                                                                                  : kNotAToken);
    if (digits_ == 8) {
        *out = static_cast<std::uint8_t>(value_);
        return 1;
    }
    if (line_ == 1)
        return 0;
    --line_;
    if (digits_ == 0)
        Refuse("is the space of the last group, which a token text leaves out");
    Refuse("ends the text inside a group");
}

}  // namespace tavrel
