/*
 * Decodes each piece on two threads and gives the bytes one decoder would. Feed cuts the text
 * after a line end, hands the rest to second_, decodes the first part with first_, then takes the
 * rest back and joins it. first_ carries the group state from piece to piece, so pieces must come
 * in the text's order.
 */
#include "pipeline/split_decoder.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

SplitDecoder::SplitDecoder(std::size_t largestPiece, std::function<void()> keepAlive, CpuPath path)
    : path_(path),
      keepAlive_(std::move(keepAlive)),
      first_(path),
      largestPiece_(largestPiece),
      second_([this](Rest& rest) { Decode(rest); })
{
    if (second_.Threaded()) {
        rest_ = &second_.Free(keepAlive_);
        rest_->out = std::make_unique_for_overwrite<std::uint8_t[]>(RoomFor(largestPiece));
    }
}

// A refusal here only means the guess, or the text, was wrong: the caller's decoder, going
// over the same lines, tells which and names the line.
void SplitDecoder::Decode(Rest& rest) const
{
    rest.decoder = TokenDecoder(path_);
    rest.made = 0;
    rest.guessed = rest.decoder.StartOnGuess(rest.text);
    if (rest.guessed) {
        try {
            rest.made = rest.decoder.Feed(rest.text, rest.out.get());
        } catch (const NotATokenText&) {
            rest.guessed = false;
        }
    }
    rest.ended = std::chrono::steady_clock::now();
}

std::size_t SplitDecoder::Feed(std::string_view text, std::size_t split, std::uint8_t* out,
                               const std::function<void()>& meanwhile)
{
    // Without a second thread, with text longer than rest_->out was made for, or with no line end
    // from split on, the caller decodes it all.
    const void* lineEnd = rest_ == nullptr || split >= text.size() || text.size() > largestPiece_
                              ? nullptr
                              : std::memchr(text.data() + split, '\n', text.size() - split);
    const std::size_t cut = lineEnd == nullptr ? text.size()
                                               : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
    // A line end that is the text's last character leaves no rest to hand over either.
    if (cut == text.size()) {
        meanwhile();
        return first_.Feed(text, out);
    }
    rest_->text = text.substr(cut);
    second_.Hand(*rest_);
    std::size_t made = 0;
    try {
        meanwhile();
        made = first_.Feed(text.substr(0, cut), out);
    } catch (...) {
        second_.Take(keepAlive_);  // the second thread's job is back before the failure goes on
        throw;
    }
    const auto firstEnded = std::chrono::steady_clock::now();
    Rest& done = second_.Take(keepAlive_);
    // From 128 of 256 the caller's share goes to 130 when it ended first, and to 126 otherwise.
    if (firstEnded < done.ended)
        firstShare_ = std::min(firstShare_ + kShareStep, kShares - kShareStep);
    else
        firstShare_ = std::max(firstShare_ - kShareStep, kShareStep);
    if (!done.guessed || !first_.Join(done.decoder, done.out.get(), done.made))
        return made + first_.Feed(done.text, out + made);
    // The rest was decoded into a buffer of its own because its place in out, made, is known only
    // once the first part is done.
    std::memcpy(out + made, done.out.get(), done.made);
    joinedBytes_ += static_cast<std::int64_t>(done.made);
    return made + done.made;
}

}  // namespace tavrel
