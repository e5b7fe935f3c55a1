// Runs the Compress command headless: prints what the window would show, one text per line,
// and the phase timings on stderr.
#include "compress.h"
#include "platform_error.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The view's callbacks double as phase marks: the binary length text closes "open", the compressed
// length text closes "measure", and the message "Done" closes "write".
class ConsoleView : public tavrel::CompressView {
public:
    ConsoleView(std::string input, std::string output) : input_(std::move(input)), output_(std::move(output)) {}

    std::string InputPath() override { return input_; }
    std::string OutputPath() override { return output_; }
    void SetBinaryLengthText(const std::string& text) override
    {
        Phase("open");
        std::cout << text << '\n';
    }
    void SetCompressedLengthText(const std::string& text) override
    {
        Phase("measure");
        std::cout << text << '\n';
    }
    void SetProgressMax(std::int64_t) override {}
    void StepProgress(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void ShowMessage(const std::string& text) override
    {
        // Any other message prints no timing and leaves last_ as it was.
        if (text == "Done")
            Phase("write");
        std::cout << text << '\n';
    }
    void KeepAlive() override {}

private:
    using Clock = std::chrono::steady_clock;

    // Prints the seconds since the previous call, or for the first call since the view was made,
    // then starts the next phase from the same instant.
    void Phase(const char* name)
    {
        const auto now = Clock::now();
        std::cerr << name << ": " << std::chrono::duration<double>(now - last_).count() << " s\n";
        last_ = now;
    }

    std::string input_;
    std::string output_;
    Clock::time_point last_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tavrel-bench INPUT OUTPUT\n";
        return 2;
    }
    ConsoleView view(argv[1], argv[2]);
    try {
        tavrel::Compress(view);
    } catch (const std::exception& e) {
        // The texts printed so far are flushed first, so that they come before the report where
        // both streams end in one place.
        std::cout.flush();
        std::cerr << tavrel::ErrorReportText(e.what()) << '\n';
        return 1;
    }
    return 0;
}
