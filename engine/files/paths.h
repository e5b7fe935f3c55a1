#pragma once

#include <string>

namespace tavrel {

// True for a path in the Windows form: a drive letter, a colon and a backslash, as in the
// untouched path boxes. No such path names anything here: the drive's root (those three
// characters alone) counts as a folder and anything below it as missing, whatever the current
// folder holds.
bool IsDrivePath(const std::string& path);

// True when the path names an existing file that is not a directory (links followed).
bool FileExists(const std::string& path);

// The path made absolute against the current folder, "." and ".." folded; links are not resolved.
// A drive path stays as typed.
std::string AbsolutePath(const std::string& path);

}  // namespace tavrel
