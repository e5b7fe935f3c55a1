#pragma once

#include "compress_view.h"
#include "form/progress_sweep.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace tavrel {

class CommandRun;
class TProgressBar;

// Names what Compress shows on in the main window, which owns them all.
struct CompressWidgets {
    QLabel* binaryLength;      // is Label4
    QLabel* compressedLength;  // is Label5
    TProgressBar* bar;         // is ProgressBar1
    // Opens a message box over the window; `closed` runs once it is dismissed.
    std::function<void(const QString& text, std::function<void()> closed)> showBox;
};

// FormCompressView is the main window as the Compress command shows through it from its worker
// thread, for the length of one command. Everything shown goes to the GUI thread through the
// run, in order, the texts made here from the numbers. The bar makes one sweep across the whole
// run (ProgressSweep), its maximum the bit text's length; its position is sent at most once per
// kKeepAliveInterval, and before anything else; it is emptied before a message and at the end
// of a run that got past measuring.
class FormCompressView : public CompressView {
public:
    // Takes the bar's position as the run starts, so that only a change is sent.
    FormCompressView(CompressWidgets widgets, std::int64_t barPosition, CommandRun& run);
    // Empties the bar of a run that ended without a message.
    ~FormCompressView() override;

    void ShowBinaryLength(std::int64_t bitLength) override;
    void ShowCompressedLength(std::int64_t tokenLength, std::int64_t saving) override;
    void ShowProgress(const Progress& progress) override;
    void ShowMessage(Message message) override;
    void KeepAlive() override;

private:
    void SendPosition();
    void EmptyBar();

    CompressWidgets widgets_;  // only the GUI thread touches them
    CommandRun& run_;
    ProgressSweep sweep_;
    bool emptied_ = true;                  // says the bar shows nothing of this run, or nothing any more
    std::optional<std::int64_t> unsent_;  // holds the bar's position not yet sent
    std::int64_t sentPosition_;  // holds the position the bar was last sent, or had at the start
    std::chrono::steady_clock::time_point sent_;
};

}  // namespace tavrel
