#pragma once

#include "command_request.h"
#include "files/file_identity.h"
#include "files/output_file.h"

#include <cstdint>
#include <optional>

namespace tavrel {

// Opens the request's output: standard output, or its path prepared for a text of `length`
// bytes, synced as the request asks (see OutputFile).
OutputFile OpenOutput(const CommandRequest& request, std::int64_t length, const std::optional<FileIdentity>& input);

}  // namespace tavrel
