#pragma once

#include "compress_view.h"

namespace tavrel {

// The Compress command: renders the input as bit text, scans it into run tokens, shows the
// lengths and the saving, writes the token text to the output and says "Done"; true then.
// A missing input only says so, and gives false. Failures of file operations and memory throw
// PlatformError; the input stays locked until "Done" is dismissed, or the failure is thrown.
bool Compress(CompressView& view);

}  // namespace tavrel
