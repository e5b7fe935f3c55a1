#pragma once

#include "cpu/cpu_path.h"
#include "format/fast_lines.h"
#include "platform_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrel {

// Turns a token text back into the bytes it was made from, fed in pieces of any size. Digit runs
// never cross the space that ends a group, so within a group the runs of "0" ("a") and "1" ("b")
// alternate until they make 8 digits, and then comes the space, a single "b". The last group's
// space is never written: the text ends right after its digits. Anything the run scan could not
// have written is refused with a NotATokenText naming the line: an unknown token, a line not
// ended by CR LF, runs past 8 digits or a run split in two, a group's missing space, a text
// that ends inside a group.
//
// The vector paths (AVX2, AVX-512) take 4096 characters at a time, and where the text repeats a
// group's lines, whole copies of them at once; where they are not plainly right they leave them
// to the plain line reader, which is the whole of the plain path and names the faulty line.
class TokenDecoder {
public:
    // Returns the room `out` needs for what a piece of `characters` can complete: a byte takes
    // at least the 3 characters of its space's line.
    static constexpr std::size_t RoomFor(std::size_t characters) { return characters / 3 + 1; }

    TokenDecoder() : TokenDecoder(ActiveCpuPath()) {}
    explicit TokenDecoder(CpuPath path) : path_(path) {}

    // Decodes the next piece of the text into out; returns how many bytes it completed.
    std::size_t Feed(std::string_view text, std::uint8_t* out);
    // Ends the text; returns how many bytes that completed (the last group's, 1 at most).
    std::size_t Finish(std::uint8_t* out);

    // These let a text be decoded on two threads: a second decoder starts at a line start in the
    // middle of the text, in the group state that its first lines agree with (false when none
    // does), and is fed from there. Lines are counted from there; its first byte lacks the group's
    // earlier digits. The first decoder, fed up to that line start, then takes over what the second
    // one did if its state is the one guessed: it adds its earlier digits to the first byte in
    // `made` (`count` bytes) and goes on as the second one would. Join gives false, with nothing
    // changed, when the guess was wrong; then the second decoder's work is to be done again.
    bool StartOnGuess(std::string_view text);
    bool Join(TokenDecoder& second, std::uint8_t* made, std::size_t count);

private:
    const char* BranchlessLines(const char* p, const char* end, std::uint8_t*& out);
    std::size_t Line(const char* p, const char* end, std::uint8_t*& out);
    void Run(char letter, int count, std::uint8_t*& out);
    [[noreturn]] void Refuse(TokenFault fault) const;

    DecodeState state_;
    char pending_[4] = {};    // holds the start of a line the last piece cut off
    std::size_t pendingSize_ = 0;
    CpuPath path_;
    int guessedDigits_ = -1;  // holds a second decoder's digits at its start
    char firstLetter_ = 0;    // is its first line's letter, not yet checked against the run before
};

}  // namespace tavrel
