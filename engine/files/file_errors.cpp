#include "files/file_errors.h"

#include "files/paths.h"

#include <cerrno>
#include <cstring>

namespace tavrel {

PlatformError CannotOpenFile(const std::string& path, const std::string& reason)
{
    return PlatformError("Cannot open file \"" + AbsolutePath(path) + "\". " + reason);
}

PlatformError CannotCreateFile(const std::string& path, const std::string& reason)
{
    return PlatformError("Cannot create file \"" + AbsolutePath(path) + "\". " + reason);
}

std::string ReasonText(int error)
{
    if (error == EWOULDBLOCK)
        return "The process cannot access the file because it is being used by another process.";
    return std::strerror(error);
}

std::string ErrorReportText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

bool ConcernsOutput(const std::string& message)
{
    return message.starts_with("Cannot create file ") || message == kStreamWriteError;
}

}  // namespace tavrel
