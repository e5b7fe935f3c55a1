#include "compress.h"

#include "command_frame.h"

#include "file_system.h"
#include "files/file_errors.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/paths.h"
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "int_to_str.h"
#include "pipeline/block_worker.h"
#include "pipeline/block_writer.h"
#include "platform_error.h"
#include "saving.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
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

// Every length shown must fit: the bit text's and the longest token text's, 27 characters a
// byte (all 0x55).
constexpr std::int64_t kLargestInput = std::numeric_limits<std::int64_t>::max() / 27;

// "legth" is how the window has always spelled it; scripts and users match on it.
constexpr const char* kBinaryLengthCaption = "Binary legth: ";

struct InputChunk {
    std::unique_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    std::int64_t offset = 0;
    std::size_t count = 0;
    std::size_t read = 0;
    std::int64_t length = 0;  // of its token text, its last group left open
};

// A file changed under the lock by a writer that ignores it: what was measured no longer
// matches what is there, and going on would show or write something wrong.
[[noreturn]] void InputChanged()
{
    throw PlatformError(kStreamReadError);
}

void MeasureChunk(const InputFile& input, InputChunk& chunk)
{
    chunk.read = input.ReadAt(chunk.offset, chunk.bytes.get(), chunk.count);
    chunk.length = OpenTokenTextLength(chunk.bytes.get(), chunk.read);
}

// Length of the token text of the first `size` bytes, advancing the bar once per character
// the run scan compares.
std::int64_t MeasureTokenText(const InputFile& input, std::int64_t size, CompressView& view)
{
    if (size == 0)
        return 0;
    InputChunk own;
    BlockWorker<InputChunk, 1> helper([&input](InputChunk& chunk) { MeasureChunk(input, chunk); });
    std::int64_t next = 0;
    const auto assign = [&](InputChunk& chunk) {
        chunk.offset = next;
        chunk.count = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, size - next));
        next += static_cast<std::int64_t>(chunk.count);
    };
    const auto keepAlive = [&view] { view.KeepAlive(); };
    std::int64_t length = 0;
    std::int64_t measured = 0;
    const auto account = [&](const InputChunk& chunk) {
        if (chunk.read != chunk.count)
            InputChanged();
        length += chunk.length;
        measured += static_cast<std::int64_t>(chunk.count);
        view.StepProgress(static_cast<std::int64_t>(kGroupLength * chunk.count) - (measured == size ? 1 : 0));
        view.KeepAlive();
    };
    InputChunk& other = helper.Free(keepAlive);
    while (next < size) {
        const bool pair = size - next > static_cast<std::int64_t>(kChunk);
        if (pair) {
            assign(other);
            helper.Hand(other);
        }
        assign(own);
        MeasureChunk(input, own);
        if (pair)
            account(helper.Take(keepAlive));
        account(own);
    }
    return length - static_cast<std::int64_t>(kClosingSpaceToken);
}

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
        const std::int64_t size = input.Size();
        if (size > kLargestInput)
            throw CannotOpenFile(inputPath, std::strerror(EFBIG));

        const std::int64_t bitLength = static_cast<std::int64_t>(kGroupLength) * size;
        view.SetBinaryLengthText(kBinaryLengthCaption + IntToStr(bitLength));

        view.SetProgressMax(bitLength);
        view.EnterPhase(Phase::Measure);
        const std::int64_t tokenLength = MeasureTokenText(input, size, view);
        view.SetProgressPosition(0);

        view.SetCompressedLengthText("Compressed length: " + IntToStr(tokenLength) + " (" +
                                     IntToStr(Saving(bitLength, tokenLength)) + "%)");

        OutputFile output = OpenOutput(view, tokenLength, input.Identity());
        view.EnterPhase(Phase::Write);
        WriteTokenText(input, size, tokenLength, output, view);
        input.CheckUnchanged();
        output.Commit();
    });
}

}  // namespace tavrel
