#pragma once

#include <string>
#include <string_view>

namespace tavrel::cli {

// Returns `bytes` as a JSON string, quotes included. Valid UTF-8 passes through; '"', '\' and
// the control characters are escaped; a byte that is not part of valid UTF-8 (a path may hold
// any) becomes U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view bytes);

}  // namespace tavrel::cli
