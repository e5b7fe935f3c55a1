#pragma once

#include "keep_alive.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tavrel {

// Owns kJobs jobs and runs `work` on those handed to it, in the order handed over, on a thread
// of its own, so that reading or writing one block overlaps with the caller's work on the next.
// A job handed over is the worker's until taken back. Where no thread can be started (a thread
// limit, no memory for a stack) each job is worked on as it is handed over, on the caller's
// thread: the same results, one after the other.
template <typename Job, std::size_t kJobs>
class BlockWorker {
public:
    explicit BlockWorker(std::function<void(Job&)> work) : work_(std::move(work))
    {
        try {
            thread_ = std::thread(&BlockWorker::Run, this);
        } catch (const std::system_error&) {
            // The worker is left without a thread: Hand does the work itself.
        }
    }

    // Ends after the running job; jobs still queued are dropped.
    ~BlockWorker()
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        handed_.notify_one();
        thread_.join();
    }

    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    // Returns a job the caller may fill: each of the worker's jobs in turn, then the oldest one
    // handed over, taken back once done.
    template <typename WhileWaiting>
    Job& Free(WhileWaiting&& whileWaiting)
    {
        if (unused_ < kJobs)
            return jobs_[unused_++];
        return Take(whileWaiting);
    }

    void Hand(Job& job)
    {
        if (Pending() == kJobs)
            throw std::logic_error("BlockWorker: a job handed over beyond its queue");
        Slot& slot = queue_[handCount_++ % kJobs];
        slot = Slot{&job, nullptr};
        if (!thread_.joinable()) {
            Work(slot);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ++handedJobs_;
        }
        handed_.notify_one();
    }

    // Returns the oldest job handed over, once done; rethrows what `work` threw on it. While the
    // job takes long, as a write to a slow disk can, whileWaiting runs every kKeepAliveInterval,
    // so that the view hears from the run and a cancel is heeded.
    template <typename WhileWaiting>
    Job& Take(WhileWaiting&& whileWaiting)
    {
        if (Pending() == 0)
            throw std::logic_error("BlockWorker: a job taken back that was never handed over");
        if (thread_.joinable()) {
            std::unique_lock lock(mutex_);
            while (!done_.wait_for(lock, kKeepAliveInterval, [this] { return doneJobs_ > takeCount_; })) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        Slot& slot = queue_[takeCount_++ % kJobs];
        if (slot.error)
            std::rethrow_exception(slot.error);
        return *slot.job;
    }

    std::size_t Pending() const { return handCount_ - takeCount_; }
    // Says whether the jobs run on a thread of their own.
    bool Threaded() const { return thread_.joinable(); }

private:
    struct Slot {
        Job* job;
        std::exception_ptr error;
    };

    // After a failure the rest are only given back: their work would build on it.
    void Work(Slot& slot)
    {
        if (failed_)
            return;
        try {
            work_(*slot.job);
        } catch (...) {
            slot.error = std::current_exception();
            failed_ = true;
        }
    }

    void Run()
    {
        for (std::size_t run = 0;; ++run) {
            {
                std::unique_lock lock(mutex_);
                handed_.wait(lock, [this, run] { return stop_ || handedJobs_ > run; });
                if (stop_)
                    return;
            }
            Work(queue_[run % kJobs]);
            {
                const std::lock_guard lock(mutex_);
                ++doneJobs_;
            }
            done_.notify_one();
        }
    }

    std::function<void(Job&)> work_;
    std::array<Job, kJobs> jobs_{};
    std::size_t unused_ = 0;
    std::array<Slot, kJobs> queue_{};
    std::size_t handCount_ = 0;  // the caller's side uses these two
    std::size_t takeCount_ = 0;
    bool failed_ = false;  // the working side uses it
    // The two sides wait for each other on these, asleep.
    std::mutex mutex_;  // guards the three below
    std::size_t handedJobs_ = 0;
    std::size_t doneJobs_ = 0;
    bool stop_ = false;
    std::condition_variable handed_;
    std::condition_variable done_;
    std::thread thread_;
};

}  // namespace tavrel
