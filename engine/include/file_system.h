#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// Size in bytes from the file's directory entry, without opening it; 0 when there is no such file.
std::int64_t GetFileSize(const std::string& fileName);

}  // namespace tavrel
