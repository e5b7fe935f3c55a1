#pragma once

#include "command_request.h"
#include "compress_view.h"

namespace tavrel {

// The Compress command renders the request's input as bit text, scans it into run tokens,
// shows the lengths and the saving, writes the token text to the output and says "Done"; it
// gives true then. A missing input only says so, and gives false. Failures of file operations
// and memory throw PlatformError; a cancelled request throws CommandCancelled. The input stays
// locked until "Done" is dismissed, or the failure is thrown.
bool Compress(const CommandRequest& request, CompressView& view);

}  // namespace tavrel
