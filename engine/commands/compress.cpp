#include "compress.h"

#include "commands/command_frame.h"
#include "commands/command_output.h"
#include "commands/command_pulse.h"

#include "commands/saving.h"
#include "commands/token_length_pass.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/page_buffer.h"
#include "format/bit_text.h"
#include "format/byte_tokens.h"
#include "pipeline/block_worker.h"
#include "pipeline/block_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace tavrel {

namespace {

// The input is read twice through a few reused chunks, once to measure the token text and once
// to write it, so memory stays the same whatever the file's size. Each pass has a second
// thread. Measuring, each thread takes the next chunk whenever it is free. Writing a file,
// each renders and writes one half of the input, the second half's text at the offset
// measured for it; a stream is written in order, each block of text handed to the second
// thread while the next is rendered.
// This many bytes of input are read at a time to be rendered and written.
constexpr std::size_t kWrittenChunk = std::size_t{1} << 20;
// A block is handed over once it has no room for this many more bytes' texts.
constexpr std::size_t kLeastBytesPerRender = 1024;
static_assert(kLeastBytesPerRender * ByteTokens::kSlot <= BlockWriter::kBlockSize);

// Returns where the second thread's half of a file starts: on a chunk, none for less than two
// chunks.
std::int64_t Middle(std::int64_t size)
{
    return size / 2 / static_cast<std::int64_t>(kWrittenChunk) * static_cast<std::int64_t>(kWrittenChunk);
}

// Renders the token text of the input's bytes from `from` to `to`, read a chunk at a time into
// `bytes`, into the blocks of `blocks` (Room, Fill, Next, Filled); it must come to `rendered`
// characters as measured, the last group's closing "b" CR LF still on. afterChunk(count) runs
// after each chunk and says whether to go on; returns false where it said not to.
template <typename Blocks, typename AfterChunk>
bool RenderTokenText(const InputFile& input, std::int64_t from, std::int64_t to, std::uint8_t* bytes,
                     std::int64_t rendered, Blocks& blocks, AfterChunk&& afterChunk)
{
    for (std::int64_t offset = from; offset < to;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kWrittenChunk, to - offset));
        if (input.ReadAt(offset, bytes, count) != count)
            InputChanged();
        for (std::size_t at = 0; at < count;) {
            const std::span<char> room = blocks.Room();
            const std::size_t fit = room.size() / ByteTokens::kSlot;
            if (fit < kLeastBytesPerRender) {
                blocks.Next();
                continue;
            }
            const std::size_t n = std::min(fit, count - at);
            blocks.Fill(static_cast<std::size_t>(AppendGroupTokens(bytes + at, n, room.data()) - room.data()));
            at += n;
            if (blocks.Filled() > rendered)
                InputChanged();
        }
        offset += static_cast<std::int64_t>(count);
        if (!afterChunk(count))
            return false;
    }
    if (blocks.Filled() != rendered)
        InputChanged();
    return true;
}

// Writes the token text of the first `size` bytes to a stream, in order; it must come to
// tokenLength characters as measured.
void WriteTokenTextInOrder(const InputFile& input, std::int64_t size, std::int64_t tokenLength, OutputFile& output,
                           Pulse& pulse)
{
    const PageBuffer bytes(kWrittenChunk);
    BlockWriter writer(output, [&pulse] { pulse.Checkpoint(); });
    std::int64_t done = 0;
    RenderTokenText(input, 0, size, bytes.data(), tokenLength + static_cast<std::int64_t>(kClosingSpaceToken), writer,
                    [&](std::size_t count) {
                        done += static_cast<std::int64_t>(count);
                        pulse.To(done);
                        return true;
                    });
    writer.TakeBack(kClosingSpaceToken);
    writer.Finish();
}

// Holds one block of a part of a file's token text and writes it at its place in the file
// when it is full. The file system copies one file's writes in one at a time, under its lock,
// where a second writer only spins: the parts' threads take turns at `writing`, asleep while the
// other writes.
class PlacedBlock {
public:
    PlacedBlock(OutputFile& output, std::int64_t at, char* block, std::mutex& writing)
        : output_(output), at_(at), block_(block), writing_(writing), behind_(output.Behind(at))
    {
    }

    std::span<char> Room() const { return {block_ + filled_, BlockWriter::kBlockSize - filled_}; }
    void Fill(std::size_t count) { filled_ += count; }
    void TakeBack(std::size_t count) { filled_ -= count; }
    void Next()
    {
        {
            const std::lock_guard lock(writing_);
            output_.WriteAt(at_ + written_, block_, filled_);
        }
        written_ += static_cast<std::int64_t>(filled_);
        filled_ = 0;
        behind_.WrittenTo(at_ + written_);
    }
    std::int64_t Filled() const { return written_ + static_cast<std::int64_t>(filled_); }

private:
    OutputFile& output_;
    std::int64_t at_;
    char* block_;
    std::mutex& writing_;
    WriteBehind behind_;
    std::int64_t written_ = 0;
    std::size_t filled_ = 0;
};

// Holds one thread's part of a file's token text: the bytes from `from` to `to`, whose text is
// written at `at`, `length` characters, the closing token of the last group dropped when the
// part ends the file.
struct Part {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t at = 0;
    std::int64_t length = 0;
    bool endsFile = false;
    std::optional<PageBuffer> bytes;
    std::optional<PageBuffer> block;
};

// Renders a part into its block and writes each full block at its place; afterChunk(bytes)
// runs after each chunk of input and says whether to go on, as for RenderTokenText.
template <typename AfterChunk>
void WritePart(const InputFile& input, OutputFile& output, std::mutex& writing, Part& part, AfterChunk&& afterChunk)
{
    const std::size_t drop = part.endsFile ? kClosingSpaceToken : 0;
    PlacedBlock block(output, part.at, part.block->chars(), writing);
    if (!RenderTokenText(input, part.from, part.to, part.bytes->data(), part.length + static_cast<std::int64_t>(drop),
                         block, afterChunk))
        return;
    block.TakeBack(drop);
    block.Next();
}

// Writes the token text of the first `size` bytes to a file, the second half on a second
// thread where one can start; it must come to measured.whole characters.
void WriteTokenTextByParts(const InputFile& input, std::int64_t size, const TextLengths& measured, OutputFile& output,
                           Pulse& pulse)
{
    std::int64_t ownDone = 0;
    std::atomic<std::int64_t> secondDone = 0;
    std::atomic<bool> stop = false;
    std::mutex writing;
    BlockWorker<Part, 1> second([&](Part& part) {
        // A pass that ended early on the caller's side leaves the rest of this part unwritten.
        WritePart(input, output, writing, part, [&](std::size_t count) {
            if (stop)
                return false;
            secondDone += static_cast<std::int64_t>(count);
            return true;
        });
    });
    // Without a second thread the caller writes the whole text, showing each chunk and heeding
    // a cancel as it goes, rather than the second half first without either.
    const std::int64_t middle = second.Threaded() ? Middle(size) : 0;
    const auto buffers = [](Part& part) {
        part.bytes.emplace(kWrittenChunk);
        part.block.emplace(BlockWriter::kBlockSize);
    };
    Part own;
    own.to = middle == 0 ? size : middle;
    own.length = middle == 0 ? measured.whole : measured.beforeSplit;
    own.endsFile = middle == 0;
    buffers(own);
    const auto keepAlive = [&] {
        pulse.To(ownDone + secondDone);
        pulse.Checkpoint();
    };
    // Whatever ends this pass early ends the second thread's part too.
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stopOnExit{stop};
    if (middle > 0) {
        Part& other = second.Free(keepAlive);
        other.from = middle;
        other.to = size;
        other.at = measured.beforeSplit;
        other.length = measured.whole - measured.beforeSplit;
        other.endsFile = true;
        buffers(other);
        second.Hand(other);
    }
    WritePart(input, output, writing, own, [&](std::size_t count) {
        ownDone += static_cast<std::int64_t>(count);
        pulse.To(ownDone + secondDone);
        pulse.Checkpoint();
        return true;
    });
    if (middle > 0)
        second.Take(keepAlive);
    pulse.To(size);
}

}  // namespace

bool Compress(const CommandRequest& request, CompressView& view)
{
    // The input is closed once "Done" is dismissed, as the command's last step; a failure
    // closes it on the way out.
    std::optional<InputFile> held;
    return RunCommand(request, view, [&request, &view, &held] {
        Pulse pulse(view, request.cancel);
        const InputFile& input = held.emplace(request.input.path);
        const std::int64_t size = MeasurableSize(input);

        const std::int64_t bitLength = static_cast<std::int64_t>(kGroupLength) * size;
        view.ShowBinaryLength(bitLength);

        pulse.Enter(Phase::Measure, size);
        const TextLengths measured = MeasureTokenText(input, size, pulse, Threads::Two, Middle(size));
        pulse.Over();
        const std::int64_t tokenLength = measured.whole;

        view.ShowCompressedLength(tokenLength, Saving(bitLength, tokenLength));

        OutputFile output = OpenOutput(request, tokenLength, input.Identity());
        pulse.Enter(Phase::Write, size);
        if (size > 0) {
            if (output.Positional())
                WriteTokenTextByParts(input, size, measured, output, pulse);
            else
                WriteTokenTextInOrder(input, size, tokenLength, output, pulse);
        }
        input.CheckUnchanged();
        output.Commit([&pulse] { pulse.Checkpoint(); });
        pulse.Over();
    });
}

}  // namespace tavrel
