#pragma once

#include <stdexcept>
#include <string>

namespace tavrel {

// A failed platform operation. The message is exactly what the user is shown.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kOutOfMemory = "Out of memory";

// What the error report shows for a message: a full stop is added when the last
// character sorts after "." (so "Out of memory" becomes "Out of memory.").
std::string ErrorReportText(const std::string& message);

// True for the errors about a command's output: "Cannot create file ..." and "Stream write
// error". The others concern its input (or no file, as "Out of memory").
bool ConcernsOutput(const std::string& message);

}  // namespace tavrel
