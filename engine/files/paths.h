#pragma once

#include <string>

namespace tavrel {

// Returns true for a path that holds a NUL: the system would take only what comes before it,
// another file, so such a path names none.
bool HoldsNul(const std::string& path);

// Returns 0 when the path names an existing file that is not a directory (links followed), else
// the errno finding it fails with: EISDIR for a directory, EINVAL for a path that holds a NUL.
int FileLookupError(const std::string& path);

// Returns true when the path names an existing file that is not a directory (links followed).
bool FileExists(const std::string& path);

// Returns the path made absolute against the current folder, "." and ".." folded; links are
// resolved only up to the last "..".
std::string AbsolutePath(const std::string& path);

}  // namespace tavrel
