/*
 * Tests a worker that runs jobs on its own thread while the caller passes them through a fixed
 * number of reused slots. The caller gets a slot from Free, fills it, queues it with Hand and gets
 * the oldest job back from Take, which also rethrows what that job threw. Where a test records job
 * numbers in worked, it reads them only once the jobs are back or the worker is destroyed.
 */
#include "pipeline/block_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

struct Job {
    int number = 0;
    int result = 0;
};

TEST(BlockWorker, WorksEveryJobOnceAndGivesThemBackInTheOrderHandedOver)
{
    std::vector<int> worked;  // only the worker's thread touches it until the jobs are back
    BlockWorker<Job, 3> worker([&worked](Job& job) {
        if (job.number % 4 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // lets the queue fill up
        worked.push_back(job.number);
        job.result = job.number * 10;
    });
    std::set<const Job*> distinct;
    std::vector<int> takenBack;
    int next = 0;
    // Once three jobs are pending, Free has to wait for the oldest and reuse its slot, so that
    // job's result is not looked at here.
    const auto handOne = [&] {
        Job& job = worker.Free([] {});
        distinct.insert(&job);
        job = Job{next++, 0};
        worker.Hand(job);
    };
    for (int i = 0; i < 3; ++i)
        handOne();
    EXPECT_EQ(worker.Pending(), 3u);
    // From here Free takes the oldest job back; the ring turns over many times.
    while (next < 40) {
        handOne();
        EXPECT_EQ(worker.Pending(), 3u);
    }
    while (worker.Pending() > 0) {
        const Job& job = worker.Take([] {});
        EXPECT_EQ(job.result, job.number * 10);
        takenBack.push_back(job.number);
    }
    EXPECT_EQ(distinct.size(), 3u);
    std::vector<int> all(40);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    EXPECT_EQ(worked, all);
    // Free took back jobs 0 to 36 of the 40 handed over, so Take sees only 37, 38 and 39.
    EXPECT_EQ(takenBack, std::vector<int>(all.end() - 3, all.end()));
}

TEST(BlockWorker, RethrowsAFailureWithItsJobAndWorksOnNothingAfterIt)
{
    std::vector<int> worked;
    BlockWorker<Job, 4> worker([&worked](Job& job) {
        worked.push_back(job.number);
        if (job.number == 2)
            throw std::runtime_error("job 2 failed");
        job.result = 1;
    });
    for (int i = 1; i <= 4; ++i) {
        Job& job = worker.Free([] {});
        job.number = i;
        worker.Hand(job);
    }
    // Job 1 succeeds, job 2's exception comes out of its own Take, and jobs 3 and 4 keep the
    // initial result 0.
    EXPECT_EQ(worker.Take([] {}).result, 1);
    EXPECT_THROW(worker.Take([] {}), std::runtime_error);
    EXPECT_EQ(worker.Take([] {}).result, 0);  // the worker gives it back unworked
    EXPECT_EQ(worker.Take([] {}).result, 0);
    EXPECT_EQ(worked, (std::vector<int>{1, 2}));
}

TEST(BlockWorker, RefusesToQueueMoreThanItHoldsOrToGiveBackWhatItNeverGot)
{
    BlockWorker<Job, 2> worker([](Job&) {});
    EXPECT_THROW(worker.Take([] {}), std::logic_error);
    Job& first = worker.Free([] {});
    Job& second = worker.Free([] {});
    worker.Hand(first);
    worker.Hand(second);
    // Both slots are pending, so a third Hand throws; it must not count as queued, as only two
    // Takes succeed afterwards.
    EXPECT_THROW(worker.Hand(first), std::logic_error);
    worker.Take([] {});
    worker.Take([] {});
    EXPECT_THROW(worker.Take([] {}), std::logic_error);
}

TEST(BlockWorker, KeepsTheCallerAliveWhileAJobTakesLong)
{
    BlockWorker<Job, 1> worker([](Job&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    worker.Hand(worker.Free([] {}));
    int calls = 0;
    worker.Take([&calls] { ++calls; });
    // More than one call shows that Take keeps calling back during the 200 ms wait.
    EXPECT_GE(calls, 2);
}

TEST(BlockWorker, EndsAfterTheRunningJobWithoutWorkingOnTheQueuedOnes)
{
    // Both semaphores are declared before the worker so that they outlive it: its destructor waits
    // for job 1, which still uses them.
    std::binary_semaphore started{0};
    std::binary_semaphore release{0};
    std::vector<int> worked;
    // Joined only after the block: joining inside it would let job 1 finish before the destructor
    // runs, and job 2 could then start.
    std::thread releaser;
    {
        BlockWorker<Job, 4> worker([&](Job& job) {
            worked.push_back(job.number);
            if (job.number == 1) {
                started.release();
                release.acquire();
            }
        });
        for (int i = 1; i <= 4; ++i) {
            Job& job = worker.Free([] {});
            job.number = i;
            worker.Hand(job);
        }
        // The first job is still running when the worker is destroyed.
        started.acquire();
        releaser = std::thread([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release.release();
        });
    }
    releaser.join();
    EXPECT_EQ(worked, std::vector<int>{1});
}

}  // namespace
}  // namespace tavrel
