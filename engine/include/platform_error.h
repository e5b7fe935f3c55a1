#pragma once

#include <cstddef>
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
    // Makes the message "<before>"<path>"<after>", keeping the path apart, so that a console can
    // quote it as it quotes every other path.
    PlatformError(const std::string& before, const std::string& path, const std::string& after, Concern concern,
                  int error = 0, Reason reason = Reason::Untold)
        : std::runtime_error(before + '"' + path + '"' + after),
          concern_(concern),
          error_(error),
          reason_(reason),
          path_(path),
          pathAt_(before.size())
    {
    }

    Concern concern() const { return concern_; }
    int error() const { return error_; }
    // Returns the system's text for the error number where the message does not already tell it.
    std::string UntoldReason() const;
    // Returns the message with its quoted path, if it has one, as `quote` gives it instead.
    std::string MessageQuoting(std::string (*quote)(const std::string& path)) const;

private:
    Concern concern_;
    int error_;
    Reason reason_;
    std::string path_;
    std::size_t pathAt_ = std::string::npos;  // is where the quoted path starts in the message
};

inline constexpr const char* kOutOfMemory = "Out of memory";

// Returns what the error report shows for a message: a full stop is added when the last
// character sorts after "." (so "Out of memory" becomes "Out of memory.").
std::string ErrorReportText(const std::string& message);

}  // namespace tavrel
