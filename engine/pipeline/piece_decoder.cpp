#include "pipeline/piece_decoder.h"

#include "keep_alive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace tavrel {

namespace {

// A line of a token text has at most 4 characters ("8a" CR LF): a piece whose first line end
// is not among its first 4 has no line start a guess could begin at.
constexpr std::size_t kLongestLine = 4;

}  // namespace

PieceDecoder::PieceDecoder(unsigned threads, std::function<void()> keepAlive, std::size_t pieceSize, CpuPath path)
    : keepAlive_(std::move(keepAlive)), pieceSize_(pieceSize), path_(path), first_(path)
{
    threads = std::clamp(threads, 1u, kMostThreads);
    window_.reserve(threads + 2);
    for (unsigned k = 0; k < threads + 2; ++k)
        window_.emplace_back(pieceSize);
    workers_.reserve(threads - 1);
    try {
        while (workers_.size() + 1 < threads)
            workers_.emplace_back(&PieceDecoder::Work, this);
    } catch (const std::system_error&) {
        // A thread limit was reached: the threads there are decode every piece.
    }
}

PieceDecoder::~PieceDecoder()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    claimable_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

bool PieceDecoder::Claimable() const
{
    return source_ != nullptr && next_ < limit_ && next_ < joined_ + static_cast<std::int64_t>(window_.size());
}

void PieceDecoder::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        claimable_.wait(lock, [this] { return stop_ || Claimable(); });
        if (stop_)
            return;
        TakeNext(lock, true);
    }
}

void PieceDecoder::TakeNext(std::unique_lock<std::mutex>& lock, bool onGuess)
{
    const std::int64_t number = next_++;
    Piece& piece = window_[static_cast<std::size_t>(number) % window_.size()];
    piece.state = State::Claimed;
    piece.error = nullptr;
    piece.decoded = false;
    ++busy_;
    const TextSource& source = *source_;
    const auto read = [&] {
        try {
            piece.read = source.read(number * static_cast<std::int64_t>(pieceSize_), piece.text.data(), pieceSize_);
        } catch (...) {
            piece.read = 0;
            piece.error = std::current_exception();
        }
    };
    // A short piece ends the text: no thread reads past it, which at a terminal would wait
    // for more.
    const auto endIfShort = [&] {
        if (piece.read < pieceSize_)
            limit_ = std::min(limit_, number + 1);
    };
    if (source.inOrder) {
        read();
        endIfShort();
    }
    lock.unlock();
    if (!source.inOrder)
        read();
    if (onGuess && piece.error == nullptr)
        DecodeOnGuess(number, piece);
    lock.lock();
    endIfShort();
    piece.state = State::Done;
    --busy_;
    done_.notify_all();
}

// A refusal on a guess only means that the guess, or the text, was wrong: the caller's decoder,
// going over the same lines, tells which and names the line. The first piece starts the text,
// in a state that is no guess, and its refusals are the text's own.
void PieceDecoder::DecodeOnGuess(std::int64_t number, Piece& piece) const
{
    const std::string_view text(piece.text.chars(), piece.read);
    std::uint8_t* const out = piece.out.data() + 1;
    piece.decoder = TokenDecoder(path_);
    piece.cut = 0;
    if (number == 0) {
        try {
            piece.made = piece.decoder.Feed(text, out);
            piece.decoded = true;
        } catch (...) {
            piece.error = std::current_exception();
        }
        return;
    }
    const void* lineEnd = std::memchr(text.data(), '\n', std::min(text.size(), kLongestLine));
    if (lineEnd == nullptr)
        return;
    const auto cut = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
    if (!piece.decoder.StartOnGuess(text.substr(cut)))
        return;
    try {
        piece.made = piece.decoder.Feed(text.substr(cut), out);
        piece.cut = cut;
        piece.decoded = true;
    } catch (const NotATokenText&) {
    }
}

std::size_t PieceDecoder::Join(Piece& piece, std::uint8_t*& bytes)
{
    const std::string_view text(piece.text.chars(), piece.read);
    std::uint8_t* const out = piece.out.data() + 1;
    bytes = out;
    if (!piece.decoded)
        return first_.Feed(text, out);
    if (piece.cut == 0) {
        first_ = piece.decoder;
        return piece.made;
    }
    // The first line completes one byte at most; it goes right before the bytes of the rest.
    std::uint8_t head[TokenDecoder::RoomFor(kLongestLine) + 1];
    const std::size_t headMade = first_.Feed(text.substr(0, piece.cut), head);
    bytes = out - headMade;
    if (headMade > 0)
        bytes[0] = head[0];
    if (first_.Join(piece.decoder, out, piece.made)) {
        ++joinedPieces_;
        return headMade + piece.made;
    }
    return headMade + first_.Feed(text.substr(piece.cut), out);
}

void PieceDecoder::EndText()
{
    std::unique_lock lock(mutex_);
    limit_ = std::min(limit_, next_);
    done_.wait(lock, [this] { return busy_ == 0; });
    source_ = nullptr;
}

std::int64_t PieceDecoder::Decode(const TextSource& source,
                                  const std::function<void(const std::uint8_t*, std::size_t)>& emit,
                                  const std::function<void(std::size_t)>& afterPiece)
{
    {
        const std::lock_guard lock(mutex_);
        source_ = &source;
        next_ = 0;
        joined_ = 0;
        limit_ = source.length < 0 ? std::numeric_limits<std::int64_t>::max()
                                   : source.length / static_cast<std::int64_t>(pieceSize_) + 1;
        for (Piece& piece : window_)
            piece.state = State::Free;
    }
    first_ = TokenDecoder(path_);
    // Whatever ends the text early, its pieces are no thread's once this returns.
    struct EndOnExit {
        PieceDecoder& decoder;
        ~EndOnExit() { decoder.EndText(); }
    } endOnExit{*this};
    claimable_.notify_all();
    std::int64_t made = 0;
    for (std::int64_t number = 0;; ++number) {
        Piece& piece = window_[static_cast<std::size_t>(number) % window_.size()];
        {
            std::unique_lock lock(mutex_);
            // A piece no other thread has taken yet is this one's to read and decode. While
            // another thread has it, this one decodes a later piece on a guess, as they do.
            if (next_ == number)
                TakeNext(lock, false);
            while (piece.state != State::Done) {
                if (Claimable()) {
                    TakeNext(lock, true);
                    continue;
                }
                if (!done_.wait_for(lock, kKeepAliveInterval,
                                    [this, &piece] { return piece.state == State::Done || Claimable(); })) {
                    lock.unlock();
                    keepAlive_();
                    lock.lock();
                }
            }
        }
        if (piece.error != nullptr)
            std::rethrow_exception(piece.error);
        std::uint8_t* bytes = nullptr;
        const std::size_t count = Join(piece, bytes);
        emit(bytes, count);
        made += static_cast<std::int64_t>(count);
        const std::size_t characters = piece.read;
        {
            const std::lock_guard lock(mutex_);
            piece.state = State::Free;
            ++joined_;
        }
        claimable_.notify_one();
        afterPiece(characters);
        if (characters < pieceSize_)
            break;
    }
    std::uint8_t last[1];
    const std::size_t count = first_.Finish(last);
    emit(last, count);
    return made + static_cast<std::int64_t>(count);
}

}  // namespace tavrel
