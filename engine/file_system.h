#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// True when the path names an existing file that is not a directory (links followed).
bool FileExists(const std::string& path);

// The path made absolute against the current folder, "." and ".." folded; links are not resolved.
std::string AbsolutePath(const std::string& path);

// Size in bytes from the file's directory entry, without opening it; 0 when there is no such file.
std::int64_t GetFileSize(const std::string& fileName);

}  // namespace tavrel
