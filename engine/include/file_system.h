#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// Returns the size in bytes from the file's directory entry, without opening it; 0 when there
// is no such file.
std::int64_t GetFileSize(const std::string& fileName);

// Returns the process's own open descriptor that `path` names (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, a link to one of those), which an output path is written
// through; -1 for any other path.
int OwnDescriptorNamed(const std::string& path);

}  // namespace tavrel
