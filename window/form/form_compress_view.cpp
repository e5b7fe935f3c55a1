/*
 * Turns the Compress command's reports into closures that the run carries to the GUI thread.
 * ShowProgress only stores the newest position in unsent_, overwriting an older one, and KeepAlive
 * sends it when the interval has passed. The other reports flush it first, so the bar never falls
 * behind a caption or box shown after it.
 */
#include "form/form_compress_view.h"

#include "form/caption.h"
#include "form/command_run.h"
#include "form/progress_bar.h"
#include "keep_alive.h"
#include "length_texts.h"
#include "platform/engine_text.h"

#include <utility>

namespace tavrel {

FormCompressView::FormCompressView(CompressWidgets widgets, std::int64_t barPosition, CommandRun& run)
    : widgets_(std::move(widgets)), run_(run), sentPosition_(barPosition)
{
}

FormCompressView::~FormCompressView()
{
    EmptyBar();
}

void FormCompressView::ShowBinaryLength(std::int64_t bitLength)
{
    SendPosition();
    sweep_.SetRange(TProgressBar::kMin, bitLength);
    run_.Post([label = widgets_.binaryLength, bar = widgets_.bar, bitLength,
               text = WindowText(BinaryLengthText(bitLength))] {
        SetCaption(label, text);
        bar->SetMax(bitLength);
    });
}

void FormCompressView::ShowCompressedLength(std::int64_t tokenLength, std::int64_t saving)
{
    SendPosition();
    run_.Post([label = widgets_.compressedLength, text = WindowText(CompressedLengthText(tokenLength, saving))] {
        SetCaption(label, text);
    });
}

void FormCompressView::ShowProgress(const Progress& progress)
{
    // With a range of 1 to 1001, a half-done Measure phase gives 1 + 50 = 51.
    unsent_ = sweep_.Position(progress);
    emptied_ = false;
}

void FormCompressView::ShowMessage(Message message)
{
    SendPosition();
    if (sweep_.PastMeasuring())
        EmptyBar();
    run_.WaitForUser([showBox = widgets_.showBox, text = WindowText(MessageText(message))](std::function<void()> answer) {
        showBox(text, std::move(answer));
    });
}

void FormCompressView::KeepAlive()
{
    if (unsent_ && std::chrono::steady_clock::now() - sent_ >= kKeepAliveInterval)
        SendPosition();
}

void FormCompressView::SendPosition()
{
    if (!unsent_)
        return;
    const std::int64_t position = *std::exchange(unsent_, std::nullopt);
    // An unchanged position leaves sent_ alone, so it does not delay the next real change.
    if (position == sentPosition_)
        return;
    run_.Post([bar = widgets_.bar, position] { bar->SetPosition(position); });
    sentPosition_ = position;
    sent_ = std::chrono::steady_clock::now();
}

void FormCompressView::EmptyBar()
{
    // A stored position must go first, or a later flush would refill the emptied bar.
    unsent_.reset();
    if (std::exchange(emptied_, true) || !sweep_.PastMeasuring())
        return;
    run_.Post([bar = widgets_.bar] { bar->SetPosition(0); });
    // The bar clamps the 0 to its minimum, so kMin is what it really holds.
    sentPosition_ = TProgressBar::kMin;
}

}  // namespace tavrel
