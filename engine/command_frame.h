#pragma once

#include "command_view.h"
#include "files/paths.h"
#include "platform_error.h"

#include <new>

namespace tavrel {

// What every command does around its own work: a missing input file only says so and gives
// false; running out of memory is the out-of-memory error; "Done" once the work is over.
template <typename Work>
bool RunCommand(CommandView& view, bool readsInputFile, Work&& work)
{
    if (readsInputFile && !FileExists(view.InputPath())) {
        view.ShowMessage(Message::InputMissing);
        return false;
    }
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw PlatformError(kOutOfMemory);
    }
    view.ShowMessage(Message::Done);
    return true;
}

}  // namespace tavrel
