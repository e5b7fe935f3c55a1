#include "compress.h"

#include "command_frame.h"

#include "files/input_file.h"
#include "files/output_file.h"
#include "files/paths.h"
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "length_texts.h"
#include "measuring.h"
#include "pipeline/block_writer.h"
#include "saving.h"

#include <algorithm>
#include <memory>

namespace tavrel {

namespace {

// The input is read twice through a few reused chunks, once to measure the token text and once
// to write it, so memory stays the same whatever the file's size. Each pass has a second
// thread: measuring takes chunks in pairs, one on each; writing hands each block of text to the
// second thread and renders the next meanwhile.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// A block is handed over once it has no room for this many more bytes' texts.
constexpr std::size_t kLeastBytesPerRender = 1024;
static_assert(kLeastBytesPerRender * ByteTokens::kSlot <= BlockWriter::kBlockSize);

// Writes the token text of the first `size` bytes, which must come to tokenLength characters
// as measured.
void WriteTokenText(const InputFile& input, std::int64_t size, std::int64_t tokenLength, OutputFile& output,
                    CompressView& view)
{
    if (size == 0)
        return;
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    BlockWriter writer(output, [&view] { view.KeepAlive(); });
    // The text rendered is the token text with the last group's closing "b" CR LF still on.
    const std::int64_t whole = tokenLength + static_cast<std::int64_t>(kClosingSpaceToken);
    for (std::int64_t offset = 0; offset < size;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, size - offset));
        if (input.ReadAt(offset, bytes.get(), count) != count)
            InputChanged();
        for (std::size_t at = 0; at < count;) {
            const std::span<char> room = writer.Room();
            const std::size_t fit = room.size() / ByteTokens::kSlot;
            if (fit < kLeastBytesPerRender) {
                writer.Next();
                continue;
            }
            const std::size_t n = std::min(fit, count - at);
            writer.Fill(static_cast<std::size_t>(AppendGroupTokens(bytes.get() + at, n, room.data()) - room.data()));
            at += n;
            if (writer.Filled() > whole)
                InputChanged();
        }
        offset += static_cast<std::int64_t>(count);
    }
    if (writer.Filled() != whole)
        InputChanged();
    writer.Unfill(kClosingSpaceToken);
    writer.Finish();
}

}  // namespace

bool Compress(CompressView& view)
{
    return RunCommand(view, true, [&view] {
        const std::string inputPath = view.InputPath();
        const InputFile input(inputPath);
        const std::int64_t size = MeasurableSize(input, inputPath);

        const std::int64_t bitLength = static_cast<std::int64_t>(kGroupLength) * size;
        view.SetBinaryLengthText(BinaryLengthText(bitLength));

        view.SetProgressMax(bitLength);
        view.EnterPhase(Phase::Measure);
        const std::int64_t tokenLength = MeasureTokenText(input, size, view, Threads::Two);
        view.SetProgressPosition(0);

        view.SetCompressedLengthText(CompressedLengthText(tokenLength, Saving(bitLength, tokenLength)));

        OutputFile output = OpenOutput(view, tokenLength, input.Identity());
        view.EnterPhase(Phase::Write);
        WriteTokenText(input, size, tokenLength, output, view);
        input.CheckUnchanged();
        output.Commit();
    });
}

}  // namespace tavrel
