#pragma once

#include "command_request.h"
#include "measure_view.h"

namespace tavrel {

// The Measure command finds the lengths and the saving Compress would show for the request's
// input, from the measuring pass alone, with no token text rendered or written; it shows them,
// says "Done" and gives true. A missing input only says so, and gives false. Failures of file
// operations and memory throw PlatformError, worded as Compress words them. It reads and counts
// on the calling thread alone, so that a caller can measure several inputs at once on its own
// threads.
bool Measure(const CommandRequest& request, MeasureView& view);

}  // namespace tavrel
