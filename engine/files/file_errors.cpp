#include "files/file_errors.h"

#include "files/paths.h"

#include <cerrno>
#include <cstring>

namespace tavrel {

namespace {

// Returns the path as the message shows it: a NUL, which names no file, as the symbol for it.
std::string Shown(std::string path)
{
    for (std::size_t at = 0; (at = path.find('\0', at)) != std::string::npos;)
        path.replace(at, 1, "\u2400");
    return path;
}

}  // namespace

PlatformError StreamReadError(int error)
{
    return PlatformError(kStreamReadError, Concern::Input, error);
}

PlatformError StreamWriteError(int error)
{
    return PlatformError(kStreamWriteError, Concern::Output, error);
}

PlatformError CannotOpenFile(const std::string& path, int error)
{
    return PlatformError("Cannot open file \"" + Shown(AbsolutePath(path)) + "\". " + ReasonText(error), Concern::Input,
                         error, PlatformError::Reason::InMessage);
}

PlatformError CannotOpenFile(const std::string& path, const std::string& reason)
{
    return PlatformError("Cannot open file \"" + Shown(AbsolutePath(path)) + "\". " + reason, Concern::Input);
}

PlatformError CannotCreateFile(const std::string& path, int error, PathShown shown)
{
    const std::string named = Shown(shown == PathShown::AsGiven ? path : AbsolutePath(path));
    return PlatformError("Cannot create file \"" + named + "\". " + ReasonText(error), Concern::Output, error,
                         PlatformError::Reason::InMessage);
}

PlatformError CannotCreateFile(const std::string& path, const std::string& reason)
{
    return PlatformError("Cannot create file \"" + Shown(AbsolutePath(path)) + "\". " + reason, Concern::Output);
}

std::string ReasonText(int error)
{
    if (error == EWOULDBLOCK)
        return "The process cannot access the file because it is being used by another process.";
    return std::strerror(error);
}

}  // namespace tavrel
