#pragma once

#include "compress_view.h"
#include "form/progress_sweep.h"

#include <chrono>
#include <string>

namespace tavrel {

class CommandRun;
class TForm1;

// FormCompressView is the main window as the Compress command shows through it from its worker
// thread, for the length of one command. Everything shown goes to the GUI thread through the
// run, in order. The bar makes one sweep across the whole run (ProgressSweep); its steps are
// summed and sent at most once per kKeepAliveInterval, and before anything else.
class FormCompressView : public CompressView {
public:
    FormCompressView(TForm1& form, CommandRun& run);
    // Empties the bar of a run that ended between measuring and writing.
    ~FormCompressView() override;

    void SetBinaryLengthText(const std::string& text) override;
    void SetCompressedLengthText(const std::string& text) override;
    void SetProgressMax(std::int64_t max) override;
    void StepProgress(std::int64_t count) override;
    void SetProgressPosition(std::int64_t position) override;
    void ShowMessage(Message message) override;
    void EnterPhase(Phase phase) override;
    void KeepAlive() override;

private:
    void SendSteps();

    TForm1& form_;  // only the GUI thread touches it
    CommandRun& run_;
    ProgressSweep sweep_;
    std::int64_t steps_ = 0;  // holds the bar's steps not yet sent
    std::chrono::steady_clock::time_point stepsSent_;
};

}  // namespace tavrel
