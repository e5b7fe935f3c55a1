#pragma once

#include "format/token_decoder.h"
#include "pipeline/block_worker.h"
#include "cpu/cpu_path.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tavrel {

// Acts as a TokenDecoder that decodes each piece of text fed to it on both cores: the first part on
// the caller's thread, the rest on a second thread, which starts at a line start on a guess of the
// group state there; at the join the guess is checked and, when wrong, the rest is decoded again on
// the caller's thread. The bytes and the refusals, with the line they name, are those of one
// decoder fed the whole text. Where no second thread can start, everything runs on the caller's.
class SplitDecoder {
public:
    static constexpr std::size_t RoomFor(std::size_t characters) { return TokenDecoder::RoomFor(characters); }

    // Takes pieces up to `largestPiece` characters; keepAlive runs while the caller waits for
    // the second thread.
    SplitDecoder(std::size_t largestPiece, std::function<void()> keepAlive, CpuPath path = ActiveCpuPath());

    // Decodes the next piece into out, the second thread taking the lines that start after the
    // first line end at or past `split`; returns how many bytes it completed. The caller's
    // thread runs `meanwhile` (the read of the next piece, say) before its own part.
    std::size_t Feed(std::string_view text, std::size_t split, std::uint8_t* out,
                     const std::function<void()>& meanwhile = [] {});
    // Does the same, split where both threads have ended together on the pieces before.
    std::size_t Feed(std::string_view text, std::uint8_t* out, const std::function<void()>& meanwhile = [] {})
    {
        return Feed(text, text.size() * firstShare_ / kShares, out, meanwhile);
    }
    std::size_t Finish(std::uint8_t* out) { return first_.Finish(out); }
    // Starts on a new text, keeping the second thread.
    void Restart() { first_ = TokenDecoder(path_); }
    // Counts the bytes so far that the second thread decoded and the caller's took over at a
    // join, rather than decoding their lines again: the work the second thread saved, which
    // the micro benchmark reports.
    std::int64_t JoinedBytes() const { return joinedBytes_; }

private:
    struct Rest {
        std::string_view text;
        TokenDecoder decoder;
        std::unique_ptr<std::uint8_t[]> out;
        std::size_t made = 0;
        bool guessed = false;
        std::chrono::steady_clock::time_point ended;
    };

    // The caller's part of a piece is counted in 256ths and moved a little after each piece
    // towards where the thread that ended first would have had more.
    static constexpr std::size_t kShares = 256;
    static constexpr std::size_t kShareStep = 2;

    void Decode(Rest& rest) const;

    CpuPath path_;
    std::function<void()> keepAlive_;
    TokenDecoder first_;
    std::size_t largestPiece_;
    BlockWorker<Rest, 1> second_;
    Rest* rest_ = nullptr;  // is the second thread's job, none without a thread
    std::size_t firstShare_ = kShares / 2;
    std::int64_t joinedBytes_ = 0;
};

}  // namespace tavrel
