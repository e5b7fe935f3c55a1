#include "decompress.h"

#include "commands/command_frame.h"
#include "commands/command_output.h"
#include "commands/command_pulse.h"

#include "files/input_file.h"
#include "files/output_file.h"
#include "files/read_fully.h"
#include "format/token_decoder.h"
#include "pipeline/block_writer.h"
#include "pipeline/piece_decoder.h"
#include "platform_error.h"
#include "usable_cpus.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>

namespace tavrel {

namespace {

// Decodes the whole of `source` with `decoder`, giving its bytes to emit(bytes, count); returns
// how many bytes the text made. The pulse is told each piece read.
std::int64_t Decode(PieceDecoder& decoder, const TextSource& source, const InputFile* file, Pulse& pulse,
                    const std::function<void(const std::uint8_t*, std::size_t)>& emit)
{
    try {
        return decoder.Decode(source, emit, [&pulse](std::size_t read) {
            pulse.Advance(static_cast<std::int64_t>(read));
            pulse.Checkpoint();
        });
    } catch (NotATokenText& refused) {
        // A text cut or rewritten under the run is not what was opened: that is the failure,
        // not whatever the decoder made of the change.
        if (file != nullptr) {
            file->CheckUnchanged();
            refused.SetInput(file->Name());
        }
        throw;
    }
}

// Returns the text of a file, read in pieces at their places by every thread at once, up to
// the size the file had when it was opened, as if what was appended since came later.
TextSource FileText(const InputFile& file)
{
    return {[&file](std::int64_t offset, std::uint8_t* buffer, std::size_t count) -> std::size_t {
                if (offset >= file.Size())
                    return 0;
                return file.ReadAt(offset, buffer, std::min<std::size_t>(count, static_cast<std::size_t>(file.Size() - offset)));
            },
            file.Size(), false};
}

TextSource StandardInputText()
{
    return {[](std::int64_t, std::uint8_t* buffer, std::size_t count) {
                return ReadFully(STDIN_FILENO, buffer, count, kAtCurrentOffset);
            },
            -1, true};
}

}  // namespace

bool Decompress(const CommandRequest& request, DecompressView& view)
{
    return RunCommand(request, view, [&request, &view] {
        Pulse pulse(view, request.cancel);
        std::optional<InputFile> file;
        if (!request.input.standard)
            file.emplace(request.input.path);
        const InputFile* opened = file ? &*file : nullptr;
        const TextSource source = file ? FileText(*file) : StandardInputText();
        OutputFile output = OpenOutput(request, OutputFile::kUnknownLength,
                                       file ? std::optional(file->Identity()) : std::nullopt);
        // Nothing can be taken back from a stream: a file is checked whole first.
        const bool checkFirst = file && output.Stream();
        pulse.Enter(Phase::Decode, file ? file->Size() * (checkFirst ? 2 : 1) : -1);
        PieceDecoder decoder(request.threads == 0 ? UsableCpus() : request.threads, [&pulse] { pulse.Checkpoint(); });
        if (checkFirst) {
            Decode(decoder, source, opened, pulse, [](const std::uint8_t*, std::size_t) {});
            file->CheckUnchanged();
        }
        BlockWriter writer(output, [&pulse] { pulse.Checkpoint(); });
        const std::int64_t bytes =
            Decode(decoder, source, opened, pulse, [&writer](const std::uint8_t* made, std::size_t count) {
                while (count > 0) {
                    if (writer.Room().empty())
                        writer.Next();
                    const std::size_t fit = std::min(count, writer.Room().size());
                    std::memcpy(writer.Room().data(), made, fit);
                    writer.Fill(fit);
                    made += fit;
                    count -= fit;
                }
            });
        writer.Finish();
        // A text changed under the lock by a writer that ignores it gave bytes of neither
        // version.
        if (file)
            file->CheckUnchanged();
        output.Commit([&pulse] { pulse.Checkpoint(); });
        pulse.Over();
        view.ShowRestoredSize(bytes);
    });
}

}  // namespace tavrel
