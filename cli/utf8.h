#pragma once

#include <cstddef>
#include <string_view>

namespace tavrel::cli {

// Returns the length of the valid UTF-8 sequence at the start of `s`, or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view s);

// Says whether the sequence of that length at the start of `s` is a C1 control, U+0080 to
// U+009F, which a terminal may obey as it obeys ESC (U+009B starts a command, as ESC [ does).
bool IsC1Control(std::string_view s, std::size_t length);

}  // namespace tavrel::cli
