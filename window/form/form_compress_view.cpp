#include "form/form_compress_view.h"

#include "form/command_run.h"
#include "platform/engine_text.h"
#include "form/form1.h"
#include "keep_alive.h"

#include <optional>

namespace tavrel {

FormCompressView::FormCompressView(TForm1& form, CommandRun& run) : form_(form), run_(run) {}

FormCompressView::~FormCompressView()
{
    if (sweep_.Held())
        run_.Post([&form = form_] { form.ProgressBar1.SetPosition(0); });
}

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
    sweep_.SetRange(TProgressBar::kMin, max);
    run_.Post([&form = form_, max] { form.ProgressBar1.SetMax(max); });
}

void FormCompressView::StepProgress(std::int64_t count)
{
    steps_ += sweep_.Steps(count);
}

void FormCompressView::SetProgressPosition(std::int64_t position)
{
    SendSteps();
    if (const std::optional<std::int64_t> shown = sweep_.Position(position))
        run_.Post([&form = form_, position = *shown] { form.ProgressBar1.SetPosition(position); });
}

void FormCompressView::EnterPhase(Phase phase)
{
    sweep_.Enter(phase);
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
    run_.Post([&form = form_, steps = steps_] { form.ProgressBar1.StepIt(steps); });
    steps_ = 0;
    stepsSent_ = std::chrono::steady_clock::now();
}

}  // namespace tavrel
