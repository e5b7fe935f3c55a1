/*
 * Decodes run tokens by carrying one group state (digits so far, their value, the last letter, the
 * line) from line to line. Feed first completes a line held in pending_, then offers the rest to
 * FastLines, BranchlessLines and Line in turn, which all go on from state_. Finish comes after the
 * last piece and gives out the group still held. To decode from the middle, StartOnGuess comes
 * before the second decoder's Feed, and Join after both have been fed.
 */
#include "format/token_decoder.h"

#include "format/fast_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavrel {

namespace {

bool IsLetter(char c)
{
    return c == 'a' || c == 'b';
}

}  // namespace

void TokenDecoder::Refuse(TokenFault fault) const
{
    throw NotATokenText(state_.line, fault);
}

// Reads the line at p: the characters it took, or 0 when the piece ends before the line does.
std::size_t TokenDecoder::Line(const char* p, const char* end, std::uint8_t*& out)
{
    const auto left = static_cast<std::size_t>(end - p);
    std::size_t at = 0;  // is where the letter stands
    int count = 1;
    if (p[0] >= '2' && p[0] <= '8') {
        count = p[0] - '0';
        at = 1;
    }
    // Each character is checked as soon as it is there, so a bad one is refused even in a cut
    // line; 0 means that what came so far can still become a line.
    if (left <= at)
        return 0;
    if (!IsLetter(p[at]))
        Refuse(TokenFault::NotAToken);
    if (left <= at + 1)
        return 0;
    if (p[at + 1] != '\r')
        Refuse(p[at + 1] == '\n' ? TokenFault::NoLineEnd : TokenFault::NotAToken);
    if (left <= at + 2)
        return 0;
    if (p[at + 2] != '\n')
        Refuse(TokenFault::NoLineEnd);
    Run(p[at], count, out);
    ++state_.line;
    return at + 3;
}

// Adds one run to the group, or takes it as the space once 8 digits are in. After the digits 01,
// "3b" makes the value 1 << 3 | 7 = 15, which is 01111, and the digits 5.
void TokenDecoder::Run(char letter, int count, std::uint8_t*& out)
{
    if (state_.digits == 8) {
        if (letter != 'b' || count != 1)
            Refuse(TokenFault::NotTheSpace);
        *out++ = static_cast<std::uint8_t>(state_.value);
        state_.digits = 0;
        state_.value = 0;
        // No letter equals 0, so the next group may open with either one.
        state_.last = 0;
        return;
    }
    if (letter == state_.last)
        Refuse(TokenFault::SplitRun);
    if (state_.digits + count > 8)
        Refuse(TokenFault::GroupTooLong);
    state_.value = (state_.value << count) | (letter == 'b' ? (1u << count) - 1 : 0u);
    state_.digits += count;
    state_.last = letter;
}

// Does what Line and Run do to the lines of a well-formed text, with no choice that depends on
// what the text holds, so that the processor never guesses wrong (masks, not ?:, which compilers
// turn into jumps here). Stops at the first line that is not plainly right, or where fewer than
// 4 characters are left, for Line to take or refuse.
const char* TokenDecoder::BranchlessLines(const char* p, const char* end, std::uint8_t*& out)
{
    unsigned digits = static_cast<unsigned>(state_.digits);
    unsigned value = state_.value;
    unsigned last = static_cast<unsigned char>(state_.last);
    std::int64_t line = state_.line;
    std::uint8_t* at = out;
    constexpr std::uint32_t kLineEnd = '\r' | '\n' << 8;
    while (end - p >= 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        const unsigned first = word & 0xFF;
        // Relies on unsigned wrap: characters below '2' become huge, so one comparison checks both
        // ends of the range.
        const unsigned counted = first - '2' <= 6u;
        const unsigned countedMask = 0u - counted;
        const unsigned count = 1 + ((first - '1') & countedMask);
        const unsigned letter = (((word >> 8) & 0xFF) & countedMask) | (first & ~countedMask);
        // The first character is the word's lowest byte (little-endian), so CR LF sits 16 bits up
        // after a count and 8 bits up without one.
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
        // A space clears value, digits and last through spaceMask, as Run does by assignment.
        value = ((value << count) | (((1u << count) - 1) & (0u - isB))) & ~spaceMask;
        digits = (digits + count) & ~spaceMask;
        last = letter & ~spaceMask;
        p += 3 + counted;
        ++line;
    }
    state_.digits = static_cast<int>(digits);
    state_.value = value;
    state_.last = static_cast<char>(last);
    state_.line = line;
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
        // At 4 characters, the longest line there is, Line either takes it or throws, so pending_
        // can't overflow.
        if (Line(pending_, pending_ + pendingSize_, out) > 0)
            pendingSize_ = 0;
    }
    while (p < end) {
        p = FastLines(path_, state_, text.data(), p, end, start, out);
        p = BranchlessLines(p, end, out);
        if (p == end)
            break;
        // Takes the line the fast loops stopped at, or throws, so each round moves on.
        const std::size_t used = Line(p, end, out);
        if (used == 0) {
            // At most 3 characters are left here, as Line gives 0 only for an incomplete line.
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
    // Each of the 9 group states a line start can be in is followed over the first lines until
    // only one is left that fits them.
    constexpr int kStates = 9;
    constexpr int kLinesToFollow = 256;
    unsigned digits[kStates];
    char last[kStates] = {};
    for (int d = 0; d < kStates; ++d)
        digits[d] = static_cast<unsigned>(d);
    // Bit d stands for a start with d digits already in the group. A first line "8a" leaves only
    // bit 0: d from 1 to 7 would pass 8 digits, and 8 needs a single "b".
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
    // Where several states still fit, the lowest is taken; Join finds out whether it was right.
    guessedDigits_ = std::countr_zero(alive);
    firstLetter_ = first;
    state_ = DecodeState{.digits = guessedDigits_};
    return true;
}

bool TokenDecoder::Join(TokenDecoder& second, std::uint8_t* made, std::size_t count)
{
    // All checks come before any change. A first letter equal to the last run's would be a split
    // run, except after 8 digits, where it is the space.
    if (second.guessedDigits_ != state_.digits || second.state_.line == 1 || pendingSize_ != 0 ||
        (state_.digits != 8 && second.firstLetter_ == state_.last))
        return false;
    if (count > 0)
        made[0] = static_cast<std::uint8_t>(made[0] | state_.value << (8 - state_.digits));
    else
        second.state_.value |= state_.value << (second.state_.digits - state_.digits);
    // Both counts start at 1: 101 and 51 (100 and 50 lines read) give 151.
    const std::int64_t line = state_.line + second.state_.line - 1;
    state_ = second.state_;
    state_.line = line;
    std::memcpy(pending_, second.pending_, sizeof pending_);
    pendingSize_ = second.pendingSize_;
    return true;
}

std::size_t TokenDecoder::Finish(std::uint8_t* out)
{
    // A held letter lacks only its line end; a count alone is no token yet.
    if (pendingSize_ > 0)
        Refuse(std::find_if(pending_, pending_ + pendingSize_, IsLetter) != pending_ + pendingSize_
                   ? TokenFault::NoLineEnd
                   : TokenFault::NotAToken);
    if (state_.digits == 8) {
        *out = static_cast<std::uint8_t>(state_.value);
        return 1;
    }
    if (state_.line == 1)
        return 0;
    // The count names the next line to read, while the fault is in the last one read.
    --state_.line;
    if (state_.digits == 0)
        Refuse(TokenFault::LastGroupsSpace);
    Refuse(TokenFault::EndsInsideGroup);
}

}  // namespace tavrel
