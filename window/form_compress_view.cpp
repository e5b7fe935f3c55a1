/*
 * Forwards the Compress command's output to the form as closures handed to the run. Steps add up
 * in steps_ and leave as a single StepIt call, at the latest when another update needs them
 * applied first. Texts are converted before posting, so the closures own what they show.
 */
#include "form_compress_view.h"

#include "command_run.h"
#include "engine_text.h"
#include "form1.h"
#include "keep_alive.h"

namespace tavrel {

FormCompressView::FormCompressView(TForm1& form, CommandRun& run) : form_(form), run_(run) {}

void FormCompressView::SetBinaryLengthText(const std::string& text)
{
    SendSteps();
    run_.Post([&form = form_, text = WindowText(text)] { TForm1::SetCaption(form.Label4, text); });
}

void FormCompressView::SetCompressedLengthText(const std::string& text)
{
    SendSteps();
    run_.Post([&form = form_, text = WindowText(text)] { TForm1::SetCaption(form.Label5, text); });
}

void FormCompressView::SetProgressMax(std::int64_t max)
{
    SendSteps();
    run_.Post([&form = form_, max] { form.ProgressBar1.SetMax(max); });
}

void FormCompressView::StepProgress(std::int64_t count)
{
    steps_ += count;
}

void FormCompressView::SetProgressPosition(std::int64_t position)
{
    // Pending steps must land before the new position; 5 of them arriving later would push the bar
    // 5 steps past it.
    SendSteps();
    run_.Post([&form = form_, position] { form.ProgressBar1.SetPosition(position); });
}

void FormCompressView::ShowMessage(Message message)
{
    SendSteps();
    run_.WaitForUser([&form = form_, text = WindowText(MessageText(message))](std::function<void()> answer) {
        form.ShowBox(text, std::move(answer));
    });
}

void FormCompressView::KeepAlive()
{
    if (steps_ != 0 && std::chrono::steady_clock::now() - stepsSent_ >= kKeepAliveInterval)
        SendSteps();
}

void FormCompressView::SendSteps()
{
    if (steps_ == 0)
        return;
    // The count is copied into the closure because steps_ is cleared right after posting.
    run_.Post([&form = form_, steps = steps_] { form.ProgressBar1.StepIt(steps); });
    steps_ = 0;
    stepsSent_ = std::chrono::steady_clock::now();
}

}  // namespace tavrel
