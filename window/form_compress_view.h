#pragma once

#include "busy_window.h"
#include "compress_view.h"

namespace tavrel {

class TForm1;

// The main window as the Compress command sees it, for the length of one command: the path
// boxes, Label4, Label5, the progress bar and the message box. The window is kept busy
// meanwhile; KeepAlive throws RunCancelled once the user has closed it.
class FormCompressView : public CompressView {
public:
    FormCompressView(TForm1& form, BusyWindow& busy);

    std::string InputPath() override;
    std::string OutputPath() override;
    void SetBinaryLengthText(const std::string& text) override;
    void SetCompressedLengthText(const std::string& text) override;
    void SetProgressMax(std::int64_t max) override;
    void StepProgress(std::int64_t count) override;
    void SetProgressPosition(std::int64_t position) override;
    void ShowMessage(Message message) override;
    void KeepAlive() override;

private:
    TForm1& form_;
    BusyWindow& busy_;
};

}  // namespace tavrel
