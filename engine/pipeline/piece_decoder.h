#pragma once

#include "cpu/cpu_path.h"
#include "files/page_buffer.h"
#include "format/token_decoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel {

// Where a token text comes from, a piece at a time.
struct TextSource {
    // Reads `count` characters from `offset` on into buffer; fewer only where the text ends.
    std::function<std::size_t(std::int64_t offset, std::uint8_t* buffer, std::size_t count)> read;
    // Says the text's length where it is known (a file), -1 where not (a stream).
    std::int64_t length = -1;
    // Asks that reads come one at a time, in the text's order, as a stream's must.
    bool inOrder = false;
};

// Decodes a token text on several threads at once: the text is cut into pieces, each read and
// decoded by whichever thread is free, from its first line start on a guess of the group state
// there, and the caller's thread joins them in order, decoding a piece again where its guess
// was wrong. The bytes and the refusals, with the line they name, are those of one decoder fed
// the whole text. Only a window of pieces is held at once, so memory stays the same whatever the
// text's length: threads + 2 pieces, each with room for its bytes. With one thread, or where no
// other can start, the caller reads and decodes every piece itself.
class PieceDecoder {
public:
    static constexpr std::size_t kPieceSize = std::size_t{2} << 20;
    // More threads than this gain nothing that pays for their pieces' memory.
    static constexpr unsigned kMostThreads = 32;

    // Uses `threads` threads in all, the caller's among them; keepAlive runs while the caller
    // waits for a piece.
    PieceDecoder(unsigned threads, std::function<void()> keepAlive, std::size_t pieceSize = kPieceSize,
                 CpuPath path = ActiveCpuPath());
    ~PieceDecoder();
    PieceDecoder(const PieceDecoder&) = delete;
    PieceDecoder& operator=(const PieceDecoder&) = delete;

    // Decodes the whole text, giving its bytes in order to emit(bytes, count), and calls
    // afterPiece(characters) after each piece; returns how many bytes it made. A failure of a
    // read, of emit or afterPiece, or a refusal ends it once no other thread works on its pieces.
    std::int64_t Decode(const TextSource& source, const std::function<void(const std::uint8_t*, std::size_t)>& emit,
                        const std::function<void(std::size_t)>& afterPiece = [](std::size_t) {});

    // Counts the threads that decode, the caller's among them.
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }
    // Counts the pieces so far whose guess was right, so that the caller took over their bytes
    // rather than decoding them again.
    std::int64_t JoinedPieces() const { return joinedPieces_; }

private:
    enum class State { Free, Claimed, Done };
    // Holds one piece of the window: its text and its bytes; out has a byte of room before the
    // bytes of the lines after the first line end, for the byte that line may complete.
    struct Piece {
        explicit Piece(std::size_t size) : text(size), out(TokenDecoder::RoomFor(size) + 2) {}

        PageBuffer text;
        PageBuffer out;
        State state = State::Free;
        std::size_t read = 0;
        // Says the piece's lines from cut on were decoded ahead, on a guess (the first piece from
        // the text's start, cut 0), into decoder and out.
        bool decoded = false;
        std::size_t cut = 0;
        TokenDecoder decoder;
        std::size_t made = 0;
        std::exception_ptr error;
    };

    void Work();
    bool Claimable() const;
    // Claims the next piece and reads it (a stream's under the lock, which is held on entry and
    // on return), then decodes its lines on a guess where onGuess asks.
    void TakeNext(std::unique_lock<std::mutex>& lock, bool onGuess);
    void DecodeOnGuess(std::int64_t number, Piece& piece) const;
    // Joins the next piece to first_; returns how many bytes it made, at bytes.
    std::size_t Join(Piece& piece, std::uint8_t*& bytes);
    // Waits till no other thread works on a piece of this text and stops them claiming more.
    void EndText();

    std::function<void()> keepAlive_;
    std::size_t pieceSize_;
    CpuPath path_;
    std::vector<Piece> window_;
    TokenDecoder first_;  // has decoded every piece joined so far
    std::int64_t joinedPieces_ = 0;

    std::mutex mutex_;  // guards what follows
    std::condition_variable claimable_;
    std::condition_variable done_;
    const TextSource* source_ = nullptr;  // is the text decoded now, none between texts
    std::int64_t next_ = 0;               // is the next piece to claim
    std::int64_t joined_ = 0;             // counts the pieces joined
    std::int64_t limit_ = 0;              // is the number of pieces the text has, as far as known
    unsigned busy_ = 0;                   // counts the threads working on a piece
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tavrel
