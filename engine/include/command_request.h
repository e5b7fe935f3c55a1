#pragma once

#include "cancel_token.h"

#include <string>

namespace tavrel {

// Names one end of a command: a file by its path, or the process's standard input or output.
struct FileEnd {
    std::string path;
    bool standard = false;
    // Is the reason, an errno, for which the caller found that an output path names nothing it
    // may create; the command fails with it where it would create the output, naming the path
    // as given. 0 for a path the file system alone judges.
    int namesNothing = 0;

    static FileEnd Path(std::string path) { return {std::move(path), false}; }
    static FileEnd Standard() { return {{}, true}; }
    static FileEnd NamingNothing(std::string path, int reason) { return {std::move(path), false, reason}; }
};

// Holds what a command is asked to do. The window and the command line each build one; the
// command reads it, and tells its view only what to show.
struct CommandRequest {
    FileEnd input;
    FileEnd output;  // Measure has none
    // Asks that the output's data, and its name, be on disk before "Done". A stream is never
    // synced.
    bool sync = true;
    // Says on how many threads Decompress decodes; 0 means one for each CPU the process may use.
    unsigned threads = 0;
    // The command looks at it between blocks; a run nobody cancels has none.
    const CancelToken* cancel = nullptr;
};

}  // namespace tavrel
