#pragma once

#include <string>

namespace tavrel::cli {

// Returns a file name as it can be printed on a terminal: as it is, unless it holds a control
// character (a newline, an escape, ...), which would break one line per file or drive the
// terminal; then quoted as a shell reads it back, $'new\nline', as ls quotes such names.
std::string TerminalName(const std::string& name);

}  // namespace tavrel::cli
