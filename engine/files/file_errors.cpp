/*
 * Builds the errors that file code throws, each with its text, the side it concerns and, where
 * known, the errno value. Paths are made absolute when the error is built, so a relative one is
 * resolved against the folder current at that moment.
 */
#include "files/file_errors.h"

#include "files/paths.h"

#include <cerrno>
#include <cstring>

namespace tavrel {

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
    // InMessage records that the text already holds the reason.
    return PlatformError("Cannot open file ", AbsolutePath(path), ". " + ReasonText(error), Concern::Input, error,
                         PlatformError::Reason::InMessage);
}

PlatformError CannotOpenFile(const std::string& path, const std::string& reason)
{
    // No errno value goes along here, since the caller words the reason itself.
    return PlatformError("Cannot open file ", AbsolutePath(path), ". " + reason, Concern::Input);
}

PlatformError CannotCreateFile(const std::string& path, int error)
{
    return PlatformError("Cannot create file ", AbsolutePath(path), ". " + ReasonText(error), Concern::Output, error,
                         PlatformError::Reason::InMessage);
}

PlatformError CannotCreateFile(const std::string& path, const std::string& reason)
{
    return PlatformError("Cannot create file ", AbsolutePath(path), ". " + reason, Concern::Output);
}

std::string ReasonText(int error)
{
    // flock with LOCK_NB fails with this value when another holder has the lock; the system's own
    // text would not mention a file in use.
    if (error == EWOULDBLOCK)
        return "The process cannot access the file because it is being used by another process.";
    return std::strerror(error);
}

}  // namespace tavrel
