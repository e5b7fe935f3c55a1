#include "decompress.h"

#include "command_frame.h"
#include "command_output.h"
#include "command_pulse.h"

#include "file_system.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/paths.h"
#include "files/read_fully.h"
#include "format/token_decoder.h"
#include "length_texts.h"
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
// how many bytes the text made. The bar steps once per character read, but for one that is
// added to heldBack when it is given, for when the bytes are in place.
std::int64_t Decode(PieceDecoder& decoder, const TextSource& source, const std::string& name, const Pulse& pulse,
                    std::int64_t* heldBack, const std::function<void(const std::uint8_t*, std::size_t)>& emit)
{
    try {
        return decoder.Decode(source, emit, [&pulse, heldBack](std::size_t read) {
            const std::int64_t hold = heldBack != nullptr && *heldBack == 0 && read > 0 ? 1 : 0;
            if (heldBack != nullptr)
                *heldBack += hold;
            pulse.Step(static_cast<std::int64_t>(read) - hold);
            pulse.Beat();
        });
    } catch (const NotATokenText& e) {
        throw NotATokenText("Cannot decode " + name + ". " + e.what());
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
                return ReadFully(STDIN_FILENO, buffer, count, kWhereItStands);
            },
            -1, true};
}

}  // namespace

bool Decompress(const CommandRequest& request, DecompressView& view)
{
    return RunCommand(request, view, [&request, &view] {
        const Pulse pulse(view, request.cancel);
        std::optional<InputFile> file;
        std::string name = "standard input";
        if (!request.input.standard) {
            file.emplace(request.input.path);
            name = '"' + AbsolutePath(request.input.path) + '"';
        }
        const TextSource source = file ? FileText(*file) : StandardInputText();
        OutputFile output = OpenOutput(request, OutputFile::kUnknownLength,
                                       file ? std::optional(file->Identity()) : std::nullopt);
        // Nothing can be taken back from a stream: a file is checked whole first.
        const bool checkFirst = file && output.Stream();
        if (file)
            view.SetProgressMax(file->Size() * (checkFirst ? 2 : 1));
        view.EnterPhase(Phase::Decode);
        PieceDecoder decoder(request.threads == 0 ? UsableCpus() : request.threads, [&pulse] { pulse.Beat(); });
        if (checkFirst) {
            Decode(decoder, source, name, pulse, nullptr, [](const std::uint8_t*, std::size_t) {});
            file->CheckUnchanged();
        }
        BlockWriter writer(output, [&pulse] { pulse.Beat(); });
        std::int64_t heldBack = 0;
        const std::int64_t bytes =
            Decode(decoder, source, name, pulse, &heldBack, [&writer](const std::uint8_t* made, std::size_t count) {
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
        output.Commit();
        view.StepProgress(heldBack);
        view.SetProgressPosition(0);
        view.SetRestoredSizeText(RestoredSizeText(bytes));
    });
}

}  // namespace tavrel
