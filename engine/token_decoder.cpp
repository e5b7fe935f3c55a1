/*
 * Turns lines of run tokens into bytes, however the text is cut into pieces. Feed passes the lines
 * to Line, which checks each and gives its run to Run, and keeps a cut-off line in pending_ for
 * the next call. Run gathers 8 binary digits in value_ and writes the byte when the "b" after them
 * comes. Finish gives the last byte, which has no such "b" after it.
 */
#include "token_decoder.h"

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
    // Needs at least one character at p. Each character is checked once it is there, but state
    // changes only with a whole line, so a cut-off line can be tried again from its start.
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
        // Lets the next group begin with either letter.
        last_ = 0;
        return;
    }
    if (letter == last_)
        Refuse("splits a run of equal digits in two");
    if (digits_ + count > 8)
        Refuse("makes a group of more than 8 digits");
    // After "a", "b" and "6a" value_ is 0, 1, then 64: an "a" run shifts in zeros, a "b" run ones.
    value_ = (value_ << count) | (letter == 'b' ? (1u << count) - 1 : 0u);
    digits_ += count;
    last_ = letter;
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
        const std::size_t used = Line(p, end, out);
        if (used == 0) {
            // At most 3 characters are left, since Line takes or refuses 4.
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
    // line_ is already one past the last whole line, which is the one to name.
    --line_;
    if (digits_ == 0)
        Refuse("is the space of the last group, which a token text leaves out");
    Refuse("ends the text inside a group");
}

}  // namespace tavrel
