#pragma once

#include "cancel_token.h"

#include <string>

namespace tavrel {

// One end of a command: a file by its path, or the process's standard input or output.
struct FileEnd {
    std::string path;
    bool standard = false;

    static FileEnd Path(std::string path) { return {std::move(path), false}; }
    static FileEnd Standard() { return {{}, true}; }
};

// What a command is asked to do. The window and the command line each build one; the command
// reads it, and tells its view only what to show.
struct CommandRequest {
    FileEnd input;
    FileEnd output;  // Measure has none
    // The output's data, and its name, on disk before "Done". A stream is never synced.
    bool sync = true;
    // Looked at between blocks; none for a run nobody cancels.
    const CancelToken* cancel = nullptr;
};

}  // namespace tavrel
