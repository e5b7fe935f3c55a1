#pragma once

#include "command_request.h"
#include "command_view.h"
#include "files/paths.h"
#include "platform_error.h"

#include <cerrno>
#include <new>

namespace tavrel {

// Runs a command's own work inside what every command does around it: a missing input file
// only says so and gives false; running out of memory is the out-of-memory error; "Done" comes
// once the work is over.
template <typename Work>
bool RunCommand(const CommandRequest& request, CommandView& view, Work&& work)
{
    if (!request.input.standard && !FileExists(request.input.path)) {
        view.ShowMessage(Message::InputMissing);
        return false;
    }
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw PlatformError(kOutOfMemory, Concern::Input, ENOMEM, PlatformError::Reason::InMessage);
    }
    view.ShowMessage(Message::Done);
    return true;
}

}  // namespace tavrel
