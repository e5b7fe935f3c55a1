#pragma once

#include "cancel_token.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrel {

// Runs one command on a worker thread of its own, so that the GUI thread only shows. What the
// command shows goes to the GUI thread in order: each call is queued and a queued signal has
// the GUI thread run it. A call that needs the user blocks the worker until the GUI thread
// answers it, or until the run is cancelled.
class CommandRun : public QObject {
    Q_OBJECT

public:
    // Ended is given the error report's text for what ended the command, or none when it ended
    // well or was cancelled.
    using Ended = std::function<void(const std::optional<QString>& error)>;

    // Starts `command` at once, on the worker, or runs it to its end on the GUI thread where no
    // thread can be started; `ended` runs on the GUI thread after everything the command showed.
    CommandRun(std::function<void(CommandRun&)> command, Ended ended);
    ~CommandRun() override;  // cancels the run and waits for the worker

    // The GUI thread calls these. From Cancel on, the command's token is cancelled and a wait
    // for the user returns at once. Join waits for the worker to end; Deliver then runs what it
    // left queued, its end included. JoinWithin waits so long at most, and says whether the
    // worker ended: one that doesn't is blocked in a call that only the end of the process ends
    // (a write to a reader that stopped reading).
    void Cancel();
    void Join();
    bool JoinWithin(std::chrono::milliseconds limit);
    void Deliver();

    // The worker thread calls these.
    void Post(std::function<void()> call);
    // Runs `ask` on the GUI thread and waits until it calls the answer it is given.
    void WaitForUser(std::function<void(std::function<void()> answer)> ask);
    // Returns what the command's request carries, for it to stop as soon as the run is cancelled.
    const CancelToken& Token() const { return token_; }

signals:
    void Posted();

private:
    CancelToken token_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::function<void()>> calls_;  // mutex_ guards it
    std::uint64_t asked_ = 0;                  // these count waits started and answered; mutex_ guards them
    std::uint64_t answers_ = 0;
    bool ended_ = false;  // the worker's last step is done, guarded by mutex_
    bool onGuiThread_ = false;  // no worker could be started: the command ran on the GUI thread
    std::thread worker_;
};

}  // namespace tavrel
