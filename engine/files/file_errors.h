#pragma once

#include "platform_error.h"

namespace tavrel {

// These make the errors of files/, about the input or the output, from what happened.
PlatformError ReadError(int error = 0);
PlatformError WriteError(int error = 0);
PlatformError CannotOpen(const ErrorFile& input, int error);
PlatformError CannotCreate(const ErrorFile& output, int error);
PlatformError NotARegularFile(Concern concern, const ErrorFile& file);
PlatformError OutputIsInput(const ErrorFile& output);

// Returns the file as an error names it, made absolute now (see AbsolutePath).
ErrorFile NamedInErrors(const std::string& path);

}  // namespace tavrel
