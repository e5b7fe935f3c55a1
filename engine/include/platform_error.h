#pragma once

#include <stdexcept>
#include <string>

namespace tavrel {

// Names the file a command's error is about.
enum class Concern { Input, Output };

// Reports a failed platform operation. The message is exactly what the window shows; the error
// number is the system's reason, 0 where there is none, and the message may already tell it.
class PlatformError : public std::runtime_error {
public:
    enum class Reason { Untold, InMessage };

    PlatformError(const std::string& message, Concern concern, int error = 0, Reason reason = Reason::Untold)
        : std::runtime_error(message), concern_(concern), error_(error), reason_(reason)
    {
    }

    Concern concern() const { return concern_; }
    int error() const { return error_; }
    // Returns the system's text for the error number where the message does not already tell it.
    std::string UntoldReason() const;

private:
    Concern concern_;
    int error_;
    Reason reason_;
};

inline constexpr const char* kOutOfMemory = "Out of memory";

// Returns what the error report shows for a message: a full stop is added when the last
// character sorts after "." (so "Out of memory" becomes "Out of memory.").
std::string ErrorReportText(const std::string& message);

}  // namespace tavrel
