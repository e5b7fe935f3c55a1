#include "format/token_decoder.h"

#include "int_to_str.h"

#include <algorithm>
#include <cstring>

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
