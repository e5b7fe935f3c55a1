#pragma once

#include "files/file_descriptor.h"
#include "files/file_identity.h"
#include "platform_error.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace tavrel {

// Holds what writing the output to a path would touch, found out before anything is written.
struct OutputTarget {
    enum class Kind {
        NewFile,       // nothing is there yet: the new file goes in `folder` as `name`
        ExistingFile,  // is a regular file to replace, open as `file` and locked until then
        Stream,        // is a pipe, FIFO or character device, open as `file` and written directly; or
                       // one of the process's own descriptors, whatever it leads to
    };
    Kind kind = Kind::NewFile;
    FileDescriptor folder;  // is the folder of a new or existing file
    std::string name;       // is the file's name in it; a symbolic link's final target
    FileDescriptor file;
    struct stat old {};     // holds what an existing file was
};

// Checks `path` as the output of a command whose input is `input`: the folder exists, the path
// is no folder, block device or socket, no dangling link, no link that another user may have
// planted (see WalkPath), not the input itself, and an existing file is writable and locked by
// no other holder (flock and record locks alike). Throws the reason it can't be the output.
OutputTarget ExamineOutput(const ErrorFile& path, const std::optional<FileIdentity>& input);

}  // namespace tavrel
