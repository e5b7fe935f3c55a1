#pragma once

#include "platform_error.h"

#include <string>

namespace tavrel {

inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kStreamReadError = "Stream read error";

// "Cannot open file "<absolute path>". <reason>"
PlatformError CannotOpenFile(const std::string& path, const std::string& reason);
// "Cannot create file "<absolute path>". <reason>"
PlatformError CannotCreateFile(const std::string& path, const std::string& reason);

// The system's text for an errno value, with the sharing-violation text for a lock conflict.
std::string ReasonText(int error);

}  // namespace tavrel
