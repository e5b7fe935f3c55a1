#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::test {

// These renderings are deliberately plain and independent of the engine, to check it against.

inline std::string PlainBitText(std::string_view bytes)
{
    std::string bits;
    bits.reserve(9 * bytes.size());
    for (const char c : bytes) {
        const auto v = static_cast<unsigned char>(c);
        for (int bit = 7; bit >= 0; --bit)
            bits.push_back((v >> bit) & 1 ? '1' : '0');
        bits.push_back(' ');
    }
    return bits;
}

// Returns every run but the last as count (when 2 or more) and letter, one per CR LF line.
inline std::string PlainTokenText(std::string_view bits)
{
    std::string text;
    text.reserve(3 * bits.size());
    std::size_t run = 0;
    for (std::size_t k = 0; k < bits.size(); ++k) {
        ++run;
        const bool closes = k + 1 < bits.size() && bits[k + 1] != bits[k];
        if (!closes)
            continue;
        if (run >= 2)
            text += std::to_string(run);
        text.push_back(bits[k] == '0' ? 'a' : 'b');
        text.append("\r\n");
        run = 0;
    }
    return text;
}

// The tests ask again and again for the text of the same long input; the last one is kept.
inline std::string PlainTokenTextOf(std::string_view bytes)
{
    thread_local std::string lastBytes;
    thread_local std::string lastText;
    if (bytes.size() < 4096)
        return PlainTokenText(PlainBitText(bytes));
    if (bytes != lastBytes) {
        lastText = PlainTokenText(PlainBitText(bytes));
        lastBytes = bytes;
    }
    return lastText;
}

// Turns a token text back into the bytes it was made from. The text decodes uniquely: within a
// group runs of "0" ("a") and "1" ("b") alternate, and once a group has its 8 digits the next
// token is the single "b" of its space. The final space's run is never written, so the last
// group ends with the text. Accepts exactly the texts the run scan can produce; feed it in
// pieces of any size.
class PlainTokenDecoder {
public:
    // Appends the bytes completed by `text` to `out`; returns false once the text is malformed.
    bool Feed(std::string_view text, std::string& out)
    {
        for (char c : text) {
            if (!ok_)
                return false;
            Step(c, out);
        }
        return ok_;
    }

    // Ends the text; returns false when it stopped inside a token or a group.
    bool Finish(std::string& out)
    {
        if (!ok_ || state_ != State::TokenStart)
            return false;
        if (read_ == 0)
            return true;
        // A text ending right after a space token would have had a group after it.
        if (digits_ != 8)
            return false;
        out += static_cast<char>(value_);
        digits_ = 0;
        return true;
    }

    std::int64_t CharactersRead() const { return read_; }

private:
    enum class State { TokenStart, Count, CarriageReturn, LineFeed };

    void Step(char c, std::string& out)
    {
        ++read_;
        switch (state_) {
        case State::TokenStart:
        case State::Count:
            if (c >= '0' && c <= '9') {
                // A count has no leading zero and is at most 8.
                ok_ = (state_ == State::Count || c != '0') && count_ * 10 + (c - '0') <= 8;
                count_ = count_ * 10 + (c - '0');
                state_ = State::Count;
            } else if (c == 'a' || c == 'b') {
                ok_ = state_ == State::TokenStart || count_ >= 2;
                if (ok_)
                    Run(c, state_ == State::Count ? count_ : 1, out);
                state_ = State::CarriageReturn;
            } else {
                ok_ = false;
            }
            return;
        case State::CarriageReturn:
            ok_ = c == '\r';
            state_ = State::LineFeed;
            return;
        case State::LineFeed:
            ok_ = c == '\n';
            state_ = State::TokenStart;
            count_ = 0;
            return;
        }
    }

    void Run(char letter, int count, std::string& out)
    {
        if (digits_ == 8) {
            // The group's space is one "b" and nothing else.
            ok_ = letter == 'b' && count == 1;
            out += static_cast<char>(value_);
            digits_ = 0;
            value_ = 0;
            last_ = 0;
            return;
        }
        ok_ = digits_ + count <= 8 && letter != last_;
        const unsigned bit = letter == 'b' ? 1 : 0;
        for (int i = 0; i < count; ++i)
            value_ = (value_ << 1) | bit;
        digits_ += count;
        last_ = letter;
    }

    State state_ = State::TokenStart;
    int count_ = 0;
    int digits_ = 0;
    unsigned value_ = 0;
    char last_ = 0;
    bool ok_ = true;
    std::int64_t read_ = 0;
};

}  // namespace tavrel::test
