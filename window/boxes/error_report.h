#pragma once

#include "boxes/message_boxes.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavrel {

// Makes the application's error report: runs a command and gives the text of the error box for
// whatever error leaves it, so that no exception reaches the event loop; gives none when the
// command ended well, or was cancelled by the user (CommandCancelled).
std::optional<QString> ErrorReportFor(const std::function<void()>& command);

}  // namespace tavrel
