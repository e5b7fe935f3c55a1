#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>

namespace tavrel {

// Runs `work` on jobs on a thread of its own, in the order they are handed over, so that
// reading or writing one block overlaps with the work on the next. The caller keeps every job
// alive until the worker is destroyed; a job it has handed over is the worker's until taken back.
template <typename Job>
class BlockWorker {
public:
    static constexpr std::size_t kMaxJobs = 8;  // handed over and not yet taken back

    explicit BlockWorker(std::function<void(Job&)> work) : work_(std::move(work))
    {
        try {
            thread_ = std::thread(&BlockWorker::Run, this);
        } catch (const std::system_error&) {
            // A thread's stack is memory; failing to get one is running out of it.
            throw std::bad_alloc();
        }
    }

    // Ends after the running job; jobs still queued are dropped.
    ~BlockWorker()
    {
        stop_ = true;
        handed_.release();
        thread_.join();
    }

    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    // At most kMaxJobs may be pending.
    void Hand(Job& job)
    {
        queue_[handCount_++ % kMaxJobs] = Slot{&job, nullptr};
        handed_.release();
    }

    // The oldest job handed over, once done; rethrows what `work` threw on it. While the job
    // takes long, as a write to a slow disk can, whileWaiting runs every 20 ms, so that a window
    // keeps painting.
    template <typename WhileWaiting>
    Job& Take(WhileWaiting&& whileWaiting)
    {
        if (!Poll(done_)) {
            constexpr auto kPatience = std::chrono::milliseconds(20);
            while (!done_.try_acquire_for(kPatience))
                whileWaiting();
        }
        Slot& slot = queue_[takeCount_++ % kMaxJobs];
        if (slot.error)
            std::rethrow_exception(slot.error);
        return *slot.job;
    }

    std::size_t Pending() const { return handCount_ - takeCount_; }

private:
    struct Slot {
        Job* job;
        std::exception_ptr error;
    };

    // Waking a thread that went to sleep can cost more than the work on a whole block (on a
    // virtual machine its idle CPU must be scheduled again), so a wait polls a little first,
    // yielding the CPU each time to the kernel's own writeback work. False if that was in vain.
    static bool Poll(std::counting_semaphore<>& semaphore)
    {
        constexpr auto kPolling = std::chrono::microseconds(500);
        const auto until = std::chrono::steady_clock::now() + kPolling;
        while (!semaphore.try_acquire()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    void Run()
    {
        bool failed = false;
        for (std::size_t run = 0;; ++run) {
            if (!Poll(handed_))
                handed_.acquire();
            if (stop_)
                return;
            Slot& slot = queue_[run % kMaxJobs];
            // After a failure the rest are only given back: their work would build on it.
            if (!failed) {
                try {
                    work_(*slot.job);
                } catch (...) {
                    slot.error = std::current_exception();
                    failed = true;
                }
            }
            done_.release();
        }
    }

    std::function<void(Job&)> work_;
    std::array<Slot, kMaxJobs> queue_{};
    std::size_t handCount_ = 0;  // the caller's side
    std::size_t takeCount_ = 0;
    std::counting_semaphore<> handed_{0};
    std::counting_semaphore<> done_{0};
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

}  // namespace tavrel
