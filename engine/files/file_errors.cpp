#include "files/file_errors.h"

#include "files/paths.h"

namespace tavrel {

PlatformError ReadError(int error)
{
    return PlatformError(PlatformError::Kind::Read, Concern::Input, error);
}

PlatformError WriteError(int error)
{
    return PlatformError(PlatformError::Kind::Write, Concern::Output, error);
}

PlatformError CannotOpen(const ErrorFile& input, int error)
{
    return PlatformError(PlatformError::Kind::CannotOpen, Concern::Input, error, input);
}

PlatformError CannotCreate(const ErrorFile& output, int error)
{
    return PlatformError(PlatformError::Kind::CannotCreate, Concern::Output, error, output);
}

PlatformError NotARegularFile(Concern concern, const ErrorFile& file)
{
    return PlatformError(PlatformError::Kind::NotARegularFile, concern, 0, file);
}

PlatformError OutputIsInput(const ErrorFile& output)
{
    return PlatformError(PlatformError::Kind::OutputIsInput, Concern::Output, 0, output);
}

ErrorFile NamedInErrors(const std::string& path)
{
    return {path, AbsolutePath(path)};
}

}  // namespace tavrel
