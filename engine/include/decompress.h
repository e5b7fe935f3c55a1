#pragma once

#include "command_request.h"
#include "decompress_view.h"

namespace tavrel {

// Turns the token text at the input back into the bytes it was made from and writes them to the
// output, which is replaced as Compress replaces its own; then shows "Restored size: <n> bytes"
// and "Done", and gives true. A missing input only says so, and gives false. A text that is not
// a token text throws NotATokenText ("Cannot decode "<path>". Line <n> ...") and writes nothing:
// to standard output, a file is checked whole before a byte goes out (standard input can't be:
// what came before the fault has gone out). Failures of file operations and memory throw
// PlatformError; a cancelled request throws CommandCancelled.
bool Decompress(const CommandRequest& request, DecompressView& view);

}  // namespace tavrel
