#include "measure_files.h"

#include "console.h"
#include "error_texts.h"
#include "json_text.h"
#include "length_texts.h"
#include "measure.h"
#include "platform_error.h"
#include "standard_output.h"
#include "terminal_name.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace tavrel::cli {

namespace {

struct Outcome {
    std::optional<Measurement> measurement;
    std::string error;      // holds the error as the window's error report words it, when there is no measurement
    std::string complaint;  // holds the same with the system's reason, for the console
};

// MeasureRecord is one file's view: it keeps what the command shows and shows no progress.
class MeasureRecord : public MeasureView {
public:
    void ShowProgress(const Progress&) override {}
    void ShowMessage(Message message) override
    {
        if (message != Message::Done)
            outcome.error = outcome.complaint = MessageText(message);
    }
    void ShowInputMissing(int reason) override
    {
        outcome.error = MessageText(Message::InputMissing);
        outcome.complaint = InputMissingComplaint(reason);
    }
    void ShowMeasurement(const Measurement& measurement) override { outcome.measurement = measurement; }
    void KeepAlive() override {}

    Outcome outcome;
};

struct Attempt {
    Outcome outcome;
    bool outOfMemory = false;
};

Attempt MeasureOnce(const std::string& path)
{
    MeasureRecord view;
    CommandRequest request;
    request.input = path == "-" ? FileEnd::Standard() : FileEnd::Path(path);
    try {
        Measure(request, view);
    } catch (const std::exception& error) {
        view.outcome.error = ErrorReportText(ErrorMessage(error));
        view.outcome.complaint = ComplaintText(error, MessagePath);
        const auto* platform = dynamic_cast<const PlatformError*>(&error);
        return {view.outcome, platform != nullptr && platform->kind() == PlatformError::Kind::OutOfMemory};
    }
    return {view.outcome, false};
}

// Measures a file while others are measured too; where there is not memory enough for its
// buffers beside theirs, again once the others are done, alone: a memory limit then makes
// fewer jobs run, not files fail that one job measures.
Outcome MeasureOne(const std::string& path, std::shared_mutex& alone)
{
    {
        const std::shared_lock together(alone);
        Attempt attempt = MeasureOnce(path);
        // Standard input is read once: what was read of it is gone.
        if (!attempt.outOfMemory || path == "-")
            return attempt.outcome;
    }
    const std::unique_lock only(alone);
    return MeasureOnce(path).outcome;
}

std::string Line(const std::string& path, const Outcome& outcome, bool json)
{
    const std::optional<Measurement>& m = outcome.measurement;
    if (!json)
        return TerminalName(path) + ": " + FileSizeText(m->size) + ", " + BinaryLengthText(m->bitLength) + ", " +
               CompressedLengthText(m->tokenLength, m->saving) + "\n";
    std::string line = "{\"path\": " + JsonString(path);
    if (m)
        line += ", \"size\": " + std::to_string(m->size) + ", \"bit_length\": " + std::to_string(m->bitLength) +
                ", \"token_length\": " + std::to_string(m->tokenLength) +
                ", \"saving_percent\": " + std::to_string(m->saving);
    else
        line += ", \"error\": " + JsonString(outcome.error);
    return line + "}\n";
}

// Outcomes holds the outcomes, filled by the workers in any order and read in the files' order.
class Outcomes {
public:
    explicit Outcomes(std::size_t count) : outcomes_(count), done_(count, false) {}

    void Put(std::size_t index, Outcome outcome)
    {
        {
            const std::lock_guard lock(mutex_);
            outcomes_[index] = std::move(outcome);
            done_[index] = true;
        }
        changed_.notify_all();
    }

    Outcome Get(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_[index]; });
        return outcomes_[index];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Outcome> outcomes_;
    std::vector<bool> done_;
};

// Returns, for each file, the first of the files that are the same file. A file named twice is
// measured once: measuring it twice at once would meet its own lock.
std::vector<std::size_t> FirstOfSame(const std::vector<std::string>& files)
{
    std::vector<std::size_t> first(files.size());
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        first[i] = i;
        if (files[i] != "-" && ::stat(files[i].c_str(), &st) == 0)
            first[i] = seen.try_emplace({st.st_dev, st.st_ino}, i).first->second;
    }
    return first;
}

}  // namespace

int MeasureFiles(const std::vector<std::string>& files, unsigned jobs, bool json)
{
    const std::vector<std::size_t> first = FirstOfSame(files);
    Outcomes outcomes(files.size());
    std::atomic<std::size_t> next = 0;
    std::shared_mutex alone;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            if (first[i] == i)
                outcomes.Put(i, MeasureOne(files[i], alone));
        }
    };
    std::vector<std::jthread> workers;
    try {
        while (workers.size() < std::min<std::size_t>(jobs, files.size()))
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // A thread limit was reached: the files go to the workers there are, or to this thread.
    }
    if (workers.empty())
        work();

    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Outcome outcome = outcomes.Get(first[i]);
        if (!outcome.measurement) {
            status = 1;
            FlushStandardOutput();
            PrintComplaint(files[i], outcome.complaint);
            if (!json)
                continue;
        }
        std::fputs(Line(files[i], outcome, json).c_str(), stdout);
        if (FlushStandardOutput() == EPIPE)
            EndByBrokenPipe();
    }
    return status;
}

}  // namespace tavrel::cli
