#pragma once

#include "commands/command_pulse.h"
#include "files/input_file.h"
#include "files/sequential_input.h"

#include <cstdint>
#include <string>

namespace tavrel {

// Compress and Measure share this measuring pass: it finds the token text's length from the
// input's bytes alone, without rendering it.

// Throws for a file changed under the lock by a writer that ignores it: what was measured no
// longer matches what is there, and going on would show or write something wrong.
[[noreturn]] void InputChanged();

// Returns the input's size, once it is known that every length shown for it fits: the bit
// text's and the longest token text's, 27 characters a byte (all 0x55). Throws "too large"
// otherwise.
std::int64_t MeasurableSize(const InputFile& input);

// Returns the length of the token text of the first `size` bytes, telling the pulse's phase the
// bytes measured after each chunk (the phase is the caller's to enter and end). With
// Threads::Two (Compress) a second thread takes chunks as well, whenever it is free; with One the
// calling thread reads and counts alone, which is faster where the caller keeps the other CPUs
// busy with more files, and on a busy machine, where handing chunks over means waiting to be
// scheduled.
enum class Threads { One, Two };
std::int64_t MeasureTokenText(const InputFile& input, std::int64_t size, Pulse& pulse, Threads threads);

struct TextLengths {
    std::int64_t whole = 0;        // is the token text's length
    std::int64_t beforeSplit = 0;  // is the length of the text of the bytes before the split
};

// Does the same, and returns the length of the text of the bytes before splitAt as well, for
// writing the two sides apart; splitAt must be a multiple of 1 MiB.
TextLengths MeasureTokenText(const InputFile& input, std::int64_t size, Pulse& pulse, Threads threads,
                             std::int64_t splitAt);

struct StreamLengths {
    std::int64_t size = 0;
    std::int64_t tokenLength = 0;
};

// Returns the size and token text length of an input read once, to its end: standard input,
// whose size is known only then. The pulse is told as for a file.
StreamLengths MeasureStream(SequentialInput input, Pulse& pulse);

}  // namespace tavrel
