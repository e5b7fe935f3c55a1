#pragma once

#include <string>

namespace tavrel::cli {

// Returns a file name as it can be printed on a terminal: as it is, unless it holds a control
// character (a newline, an escape, a C1 control such as U+009B, ...) or a byte that is not part
// of valid UTF-8, which would break one line per file or drive the terminal; then quoted as a
// shell reads it back, $'new\nline', as ls quotes such names.
std::string TerminalName(const std::string& name);

// Returns a path as a message shows it: in double quotes ("Cannot open file "/a/b". ..."), or
// quoted as TerminalName quotes it where it must be.
std::string MessagePath(const std::string& path);

}  // namespace tavrel::cli
