#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The run scan goes one character at a time over a whole bit text: every run of equal characters
// but the last becomes a token. The fast per-byte token tables (byte_tokens.h) are built from it.

namespace tavrel {

inline constexpr std::string_view kLineEnd = "\r\n";

// Holds the token list as its token text: each token followed by CR LF, contiguously.
class TokenList {
public:
    void Add(std::string_view token);
    const std::string& Text() const { return text_; }
    std::size_t Count() const { return count_; }

private:
    std::string text_;
    std::size_t count_ = 0;
};

// Writes the token of a run into out (at least 21 characters) and returns its length:
// the count in decimal when it is 2 or more, then "a" for a run of "0", else "b".
std::size_t RunToken(std::int64_t count, char character, char* out);

// Appends a token for every run of equal characters in Bits except the last one, which is
// still open when the text ends; calls progress() once per character compared.
template <typename Progress>
void BinToRuns(std::string_view Bits, TokenList& Tokens, Progress&& progress)
{
    if (Bits.empty())
        return;
    char token[24];
    char current = Bits[0];
    std::int64_t count = 1;
    for (std::size_t k = 1; k < Bits.size(); ++k) {
        progress();
        if (Bits[k] == current) {
            ++count;
        } else {
            Tokens.Add(std::string_view(token, RunToken(count, current, token)));
            count = 1;
            current = Bits[k];
        }
    }
}

}  // namespace tavrel
