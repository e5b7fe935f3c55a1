/*
 * Chooses a command's output from its request: an error already noted in namesNothing is thrown
 * before anything is opened, and standard output is preferred to the path.
 */
#include "commands/command_output.h"

#include "files/file_errors.h"

namespace tavrel {

OutputFile OpenOutput(const CommandRequest& request, std::int64_t length, const std::optional<FileIdentity>& input)
{
    if (request.output.namesNothing != 0)
        throw CannotCreate(ErrorFile{request.output.path, request.output.path}, request.output.namesNothing);
    // The length and the sync choice are not passed on here.
    if (request.output.standard)
        return OutputFile(OutputFile::StandardOutputTag{}, input);
    return OutputFile(request.output.path, length, input, request.sync ? OutputFile::Sync::Yes : OutputFile::Sync::No);
}

}  // namespace tavrel
