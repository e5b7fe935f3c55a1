#pragma once

#include "message_boxes.h"

#include <functional>

namespace tavrel {

// The application's error report: runs a command and shows whatever error leaves it in the
// error box, so that no exception reaches the event loop. Returns when the box is dismissed.
// A command the user cancelled (RunCancelled) ends without a box.
void RunReportingErrors(MessageBoxes& boxes, const std::function<void()>& command);

}  // namespace tavrel
