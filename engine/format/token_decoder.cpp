#include "format/token_decoder.h"

#include "int_to_str.h"

#include <algorithm>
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

// Bit i set where character i is a count, "2" to "8".
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Counts(__m256i low, __m256i high)
{
    const __m256i one = _mm256_set1_epi8('1');
    const __m256i nine = _mm256_set1_epi8('9');
    const auto lowBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi8(low, one), _mm256_cmpgt_epi8(nine, low))));
    const auto highBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi8(high, one), _mm256_cmpgt_epi8(nine, high))));
    return lowBits | std::uint64_t{highBits} << 32;
}

}  // namespace

// PlainLines on 64 characters at a time: masks of where each kind of character stands check the
// lines' form at once, and the line ends, found from the mask instead of from the line before,
// drive the group state; its checks add up to one test a block. A block that fails either is
// left, with everything after it, to the plain reader. Returns the start of the first line not
// taken.
[[gnu::target("avx2,bmi,bmi2")]] const char* TokenDecoder::FastLines(const char* p, const char* end,
                                                                      std::uint8_t*& out)
{
    unsigned digits = static_cast<unsigned>(digits_);
    unsigned value = value_;
    unsigned last = static_cast<unsigned char>(last_);
    std::int64_t line = line_;
    std::uint8_t* at = out;
    const char* taken = p;
    // Of the block before, the top bits: the text starts after a line end.
    std::uint64_t lfBefore = std::uint64_t{1} << 63;
    std::uint64_t crBefore = 0, letterBefore = 0, digitBefore = 0, bBefore = 0;
    for (const char* base = p; end - base >= 64; base += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32));
        const std::uint64_t cr = Where(low, high, '\r');
        const std::uint64_t lf = Where(low, high, '\n');
        const std::uint64_t a = Where(low, high, 'a');
        const std::uint64_t b = Where(low, high, 'b');
        const std::uint64_t digit = Counts(low, high);
        const std::uint64_t letter = a | b;
        // Each line is an optional count, a letter, CR, LF.
        const std::uint64_t wrong = ~(cr | lf | letter | digit) | (lf ^ (cr << 1 | crBefore >> 63)) |
                                    (cr ^ (letter << 1 | letterBefore >> 63)) |
                                    (letter & ~((lf | digit) << 1 | (lfBefore | digitBefore) >> 63)) |
                                    (digit & ~(lf << 1 | lfBefore >> 63));
        if (wrong != 0)
            break;
        // At each line end: its letter two characters before, its count three before.
        const std::uint64_t bAtEnd = b << 2 | bBefore >> 62;
        const std::uint64_t countedAtEnd = digit << 3 | digitBefore >> 61;
        const unsigned digitsBefore = digits, valueBefore = value, lastBefore = last;
        std::uint8_t* const atBefore = at;
        unsigned right = 1;
        for (std::uint64_t ends = lf; ends != 0; ends &= ends - 1) {
            const auto pos = static_cast<unsigned>(std::countr_zero(ends));
            const unsigned isB = (bAtEnd >> pos) & 1;
            const unsigned counted = (countedAtEnd >> pos) & 1;
            const unsigned first = static_cast<unsigned char>(base[static_cast<int>(pos) - 2 - static_cast<int>(counted)]);
            const unsigned count = 1 + ((first - '1') & (0u - counted));
            const unsigned letterCode = 'a' + isB;
            const unsigned space = digits == 8;
            const unsigned spaceMask = 0u - space;
            right &= (space & isB & (counted ^ 1)) | ((space ^ 1) & (letterCode != last) & (digits + count <= 8));
            *at = static_cast<std::uint8_t>(value);
            at += space;
            value = ((value << count) | (((1u << count) - 1) & (0u - isB))) & ~spaceMask;
            digits = (digits + count) & ~spaceMask;
            last = letterCode & ~spaceMask;
        }
        if (!right) {
            digits = digitsBefore;
            value = valueBefore;
            last = lastBefore;
            at = atBefore;
            break;
        }
        // Every 64 characters hold a line end: a line has 4 at most.
        line += std::popcount(lf);
        taken = base + 64 - std::countl_zero(lf);
        lfBefore = lf;
        crBefore = cr;
        letterBefore = letter;
        digitBefore = digit;
        bBefore = b;
    }
    digits_ = static_cast<int>(digits);
    value_ = value;
    last_ = static_cast<char>(last);
    line_ = line;
    out = at;
    return taken;
}
#else
const char* TokenDecoder::FastLines(const char* p, const char*, std::uint8_t*&)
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
            p = FastLines(p, end, out);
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
