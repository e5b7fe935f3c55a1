#include "form/command_run.h"

#include "boxes/error_report.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <system_error>

namespace tavrel {

CommandRun::CommandRun(std::function<void(CommandRun&)> command, Ended ended)
{
    connect(this, &CommandRun::Posted, this, &CommandRun::Deliver, Qt::QueuedConnection);
    const auto work = [this, command = std::move(command), ended = std::move(ended)] {
        std::optional<QString> error = ErrorReportFor([&] { command(*this); });
        Post([ended, error = std::move(error)] { ended(error); });
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        answered_.notify_all();
    };
    try {
        worker_ = std::thread(work);
    } catch (const std::system_error&) {
        // No thread can be started (a thread limit): the command runs here, on the GUI thread,
        // as a program with one thread would; the window shows what it showed at its first box.
        onGuiThread_ = true;
        work();
    }
}

CommandRun::~CommandRun()
{
    Cancel();
    Join();
}

void CommandRun::Cancel()
{
    {
        const std::lock_guard lock(mutex_);
        token_.Cancel();
    }
    answered_.notify_all();
}

void CommandRun::Join()
{
    if (worker_.joinable())
        worker_.join();
}

bool CommandRun::JoinWithin(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, limit, [this] { return ended_ || !worker_.joinable(); }))
        return false;
    lock.unlock();
    Join();
    return true;
}

void CommandRun::Deliver()
{
    // The calls are taken one at a time from the queue, so that a call which delivers the rest
    // itself (a close during a run does) keeps them in order.
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(mutex_);
            if (calls_.empty())
                return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}

void CommandRun::Post(std::function<void()> call)
{
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        first = calls_.empty();
        calls_.push_back(std::move(call));
    }
    // Calls that wait share one signal: the GUI thread takes all that is queued when it gets to it.
    if (first)
        emit Posted();
}

void CommandRun::WaitForUser(std::function<void(std::function<void()> answer)> ask)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++asked_;
    lock.unlock();
    const bool here = onGuiThread_;
    Post([this, ask = std::move(ask), ticket] {
        ask([run = QPointer<CommandRun>(this), ticket] {
            if (!run)
                return;
            {
                const std::lock_guard answerLock(run->mutex_);
                run->answers_ = std::max(run->answers_, ticket);
            }
            run->answered_.notify_all();
        });
    });
    if (here) {
        // The box is opened now, and its answer awaited in an event loop of this one's own.
        Deliver();
        for (;;) {
            {
                const std::lock_guard answerLock(mutex_);
                if (answers_ >= ticket || token_.Cancelled())
                    return;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    lock.lock();
    answered_.wait(lock, [&] { return answers_ >= ticket || token_.Cancelled(); });
}

}  // namespace tavrel
