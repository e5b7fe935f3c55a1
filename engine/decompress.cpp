#include "decompress.h"

#include "command_frame.h"
#include "command_output.h"
#include "command_pulse.h"

#include "file_system.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/paths.h"
#include "files/sequential_input.h"
#include "format/token_decoder.h"
#include "length_texts.h"
#include "pipeline/block_writer.h"
#include "pipeline/split_decoder.h"
#include "platform_error.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tavrel {

namespace {

// This many characters of token text are read at a time. Each chunk is decoded on both cores,
// split where they end together.
constexpr std::size_t kTextChunk = std::size_t{2} << 20;
static_assert(SplitDecoder::RoomFor(kTextChunk) <= BlockWriter::kBlockSize);

// Decodes the whole of `input`, the file at `path` or, with none, standard input. room(n) gives a place for n bytes, made(k) says that k bytes
// were put there; returns how many bytes the text made.
// The bar steps once per character read, but for one that is added to heldBack when it is
// given, for when the bytes are in place.
template <typename Room, typename Made>
std::int64_t Decode(SequentialInput input, const std::optional<std::string>& path, const Pulse& pulse,
                    std::int64_t* heldBack, Room&& room, Made&& made)
{
    // The next chunk is read while the second thread decodes its part of this one.
    std::unique_ptr<std::uint8_t[]> chunks[2] = {std::make_unique_for_overwrite<std::uint8_t[]>(kTextChunk),
                                                 std::make_unique_for_overwrite<std::uint8_t[]>(kTextChunk)};
    SplitDecoder decoder(kTextChunk, [&pulse] { pulse.Beat(); });
    std::int64_t bytes = 0;
    try {
        std::size_t read = input.Read(chunks[0].get(), kTextChunk);
        for (std::size_t now = 0;; now ^= 1) {
            const bool last = read < kTextChunk;
            std::size_t next = 0;
            const std::string_view text(reinterpret_cast<const char*>(chunks[now].get()), read);
            const std::size_t decoded = decoder.Feed(text, room(SplitDecoder::RoomFor(read)), [&] {
                if (!last)
                    next = input.Read(chunks[now ^ 1].get(), kTextChunk);
            });
            made(decoded);
            bytes += static_cast<std::int64_t>(decoded);
            const std::int64_t hold = heldBack != nullptr && *heldBack == 0 && read > 0 ? 1 : 0;
            if (heldBack != nullptr)
                *heldBack += hold;
            pulse.Step(static_cast<std::int64_t>(read) - hold);
            pulse.Beat();
            if (last)
                break;
            read = next;
        }
        const std::size_t last = decoder.Finish(room(1));
        made(last);
        return bytes + static_cast<std::int64_t>(last);
    } catch (const NotATokenText& e) {
        if (!path)
            throw NotATokenText(std::string("Cannot decode standard input. ") + e.what());
        throw NotATokenText("Cannot decode ", AbsolutePath(*path), std::string(". ") + e.what());
    }
}

}  // namespace

bool Decompress(const CommandRequest& request, DecompressView& view)
{
    return RunCommand(request, view, [&request, &view] {
        const Pulse pulse(view, request.cancel);
        std::optional<InputFile> file;
        std::optional<std::string> path;
        if (!request.input.standard) {
            file.emplace(request.input.path);
            path = request.input.path;
        }
        const auto input = [&file] {
            return file ? SequentialInput(*file) : SequentialInput(SequentialInput::StandardInputTag{});
        };
        OutputFile output = OpenOutput(request, OutputFile::kUnknownLength,
                                       file ? std::optional(file->Identity()) : std::nullopt);
        // Nothing can be taken back from a stream: a file is checked whole first.
        const bool checkFirst = file && output.Stream();
        if (file)
            view.SetProgressMax(file->Size() * (checkFirst ? 2 : 1));
        view.EnterPhase(Phase::Decode);
        if (checkFirst) {
            const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(SplitDecoder::RoomFor(kTextChunk));
            Decode(input(), path, pulse, nullptr, [&scratch](std::size_t) { return scratch.get(); }, [](std::size_t) {});
            file->CheckUnchanged();
        }
        BlockWriter writer(output, [&pulse] { pulse.Beat(); });
        const auto room = [&writer](std::size_t count) {
            if (writer.Room().size() < count)
                writer.Next();
            return reinterpret_cast<std::uint8_t*>(writer.Room().data());
        };
        std::int64_t heldBack = 0;
        const std::int64_t bytes =
            Decode(input(), path, pulse, &heldBack, room, [&writer](std::size_t count) { writer.Fill(count); });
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
