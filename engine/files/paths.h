#pragma once

#include <string>

namespace tavrel {

// Returns true for a path in the Windows form: a drive letter, a colon and a backslash, as in the
// untouched path boxes. No such path names anything here: the drive's root (those three
// characters alone) counts as a folder and anything below it as missing, whatever the current
// folder holds.
bool IsDrivePath(const std::string& path);

// Returns 0 when the path names an existing file that is not a directory (links followed), else
// the errno finding it fails with: EISDIR for a directory, ENOENT for a drive path.
int FileLookupError(const std::string& path);

// Returns true when the path names an existing file that is not a directory (links followed).
bool FileExists(const std::string& path);

// Returns the path made absolute against the current folder, "." and ".." folded; links are
// resolved only up to the last "..". A drive path stays as typed.
std::string AbsolutePath(const std::string& path);

}  // namespace tavrel
