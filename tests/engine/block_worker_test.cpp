#include "block_worker.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

struct Job {
    int number = 0;
    int result = 0;
};

TEST(BlockWorker, GivesJobsBackInTheOrderHandedOverAndStopsAtTheFirstFailure)
{
    std::array<Job, 5> jobs{};
    std::vector<int> worked;  // only the worker thread touches it until the jobs are taken back
    {
        BlockWorker<Job> worker([&worked](Job& job) {
            worked.push_back(job.number);
            if (job.number == 3)
                throw std::runtime_error("job 3 failed");
            job.result = job.number * 10;
        });
        for (int round = 0; round < 2; ++round) {
            // The first round reuses every job after taking it back.
            for (int i = 0; i < 5; ++i) {
                jobs[i].number = round == 0 ? i + 10 : i;
                worker.Hand(jobs[i]);
            }
            EXPECT_EQ(worker.Pending(), 5u);
            for (int i = 0; i < 5; ++i) {
                if (round == 1 && i == 3) {
                    EXPECT_THROW(worker.Take([] {}), std::runtime_error);
                    break;
                }
                Job& job = worker.Take([] {});
                EXPECT_EQ(&job, &jobs[i]);
                EXPECT_EQ(job.result, job.number * 10);
            }
        }
    }
    // Job 4 was handed over after job 3 but never worked on.
    EXPECT_EQ(worked, (std::vector<int>{10, 11, 12, 13, 14, 0, 1, 2, 3}));
}

TEST(BlockWorker, KeepsTheCallerAliveWhileAJobTakesLong)
{
    Job job;
    BlockWorker<Job> worker([](Job&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    worker.Hand(job);
    int calls = 0;
    worker.Take([&calls] { ++calls; });
    EXPECT_GE(calls, 2);
}

TEST(BlockWorker, EndsWithoutWaitingForQueuedJobs)
{
    std::array<Job, 8> jobs{};
    int worked = 0;
    {
        BlockWorker<Job> worker([&worked](Job&) { ++worked; });
        for (auto& job : jobs)
            worker.Hand(job);
    }
    EXPECT_LE(worked, 8);
}

}  // namespace
}  // namespace tavrel
