/*
 * Builds the texts that report a failure, from an error's message, code and path.
 */
#include "platform_error.h"

#include <cstring>

namespace tavrel {

std::string PlatformError::UntoldReason() const
{
    if (error_ == 0 || reason_ == Reason::InMessage)
        return {};
    return std::strerror(error_);
}

std::string PlatformError::MessageQuoting(std::string (*quote)(const std::string& path)) const
{
    const std::string message = what();
    if (pathAt_ == std::string::npos)
        return message;
    // Takes out path_.size() + 2 characters from pathAt_ on, so 7 for a path of 5.
    return message.substr(0, pathAt_) + quote(path_) + message.substr(pathAt_ + path_.size() + 2);
}

std::string ErrorReportText(const std::string& message)
{
    // The cast puts bytes from 0x80 up, as in UTF-8, above '.', so they get the full stop too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

}  // namespace tavrel
