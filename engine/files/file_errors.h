#pragma once

#include "platform_error.h"

#include <string>

namespace tavrel {

inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kStreamReadError = "Stream read error";

// Returns "Stream read error", about the input, with the system's reason where there is one.
PlatformError StreamReadError(int error = 0);
// Returns "Stream write error", about the output, with the system's reason where there is one.
PlatformError StreamWriteError(int error = 0);
// Returns "Cannot open file "<absolute path>". <reason>", about the input.
PlatformError CannotOpenFile(const std::string& path, int error);
PlatformError CannotOpenFile(const std::string& path, const std::string& reason);
// Returns "Cannot create file "<absolute path>". <the reason's text>", about the output; a path
// that names nothing here (the window's "C:\") is shown as given.
enum class PathShown { Absolute, AsGiven };
PlatformError CannotCreateFile(const std::string& path, int error, PathShown shown = PathShown::Absolute);
PlatformError CannotCreateFile(const std::string& path, const std::string& reason);

// Returns the system's text for an errno value, with the sharing-violation text for a lock
// conflict.
std::string ReasonText(int error);

}  // namespace tavrel
