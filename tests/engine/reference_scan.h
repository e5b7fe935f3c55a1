#pragma once

#include <string>
#include <string_view>

namespace tavrel::test {

// The run scan written as plainly as possible, to check the real ones against:
// every closed run becomes count (when 2 or more) and "a" for "0", "b" otherwise, then CR LF.
inline std::string ReferenceTokenText(std::string_view bits)
{
    std::string text;
    std::size_t start = 0;
    for (std::size_t k = 1; k < bits.size(); ++k) {
        if (bits[k] != bits[start]) {
            const std::size_t count = k - start;
            if (count >= 2)
                text += std::to_string(count);
            text += bits[start] == '0' ? "a" : "b";
            text += "\r\n";
            start = k;
        }
    }
    return text;
}

}  // namespace tavrel::test
