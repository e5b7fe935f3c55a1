#include "platform_error.h"

#include <cstring>

namespace tavrel {

std::string PlatformError::UntoldReason() const
{
    if (error_ == 0 || reason_ == Reason::InMessage)
        return {};
    return std::strerror(error_);
}

std::string ErrorReportText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

}  // namespace tavrel
