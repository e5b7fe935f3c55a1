/*
 * Turns runs into lines of token text: twelve "0" in a row become "12a" and CR LF, a lone "1" just
 * "b".
 */
#include "format/run_tokens.h"

#include <charconv>

namespace tavrel {

void TokenList::Add(std::string_view token)
{
    text_.append(token);
    text_.append(kLineEnd);
    ++count_;
}

std::size_t RunToken(std::int64_t count, char character, char* out)
{
    char* end = out;
    if (count >= 2)
        end = std::to_chars(out, out + 20, count).ptr;
    *end++ = character == '0' ? 'a' : 'b';
    return static_cast<std::size_t>(end - out);
}

}  // namespace tavrel
