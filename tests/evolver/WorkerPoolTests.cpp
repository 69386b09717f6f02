// The worker pool: every worker of a round runs once, on threads kept from round to round, and
// a worker's exception reaches the caller only after the whole round.

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "evolver/WorkerPool.h"

namespace
{
struct Tally
{
    std::mutex mutex;
    std::vector<int> calls;                 // per worker index, this round
    std::set<std::thread::id> threads;      // every thread that ran a job, over all rounds
    std::atomic<int> running{0};
    int mostAtOnce = 0;
    int throwAt = -1;                       // the worker whose job throws; -1 none
};

void Count(void* context, uint32_t worker)
{
    Tally& tally = *static_cast<Tally*>(context);
    const int now = ++tally.running;
    {
        const std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.calls[worker];
        tally.threads.insert(std::this_thread::get_id());
        tally.mostAtOnce = std::max(tally.mostAtOnce, now);
    }
    // Long enough for the round's workers to overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --tally.running;
    if (static_cast<int>(worker) == tally.throwAt)
        throw std::runtime_error("worker " + std::to_string(worker) + " failed");
}
} // namespace

TEST(WorkerPool, EveryWorkerOfARoundRunsOnceOnThreadsKeptBetweenRounds)
{
    WorkerPool pool;
    Tally tally;
    for (const uint32_t count : {3u, 1u, 5u, 2u, 5u, 0u})
    {
        SCOPED_TRACE(count);
        tally.calls.assign(count, 0);
        pool.Run(count, &Count, &tally);
        EXPECT_EQ(tally.calls, std::vector<int>(count, 1));
        EXPECT_EQ(tally.running, 0) << "Run returned before its workers";
    }
    EXPECT_EQ(pool.Size(), 5u);
    EXPECT_EQ(tally.threads.size(), 5u) << "a round started threads of its own";
    EXPECT_FALSE(tally.threads.count(std::this_thread::get_id()));
    EXPECT_GT(tally.mostAtOnce, 1) << "the workers never ran at once";
}

TEST(WorkerPool, AFailingWorkerReachesTheCallerAfterTheWholeRound)
{
    WorkerPool pool;
    Tally tally;
    tally.calls.assign(4, 0);
    tally.throwAt = 2;
    try
    {
        pool.Run(4, &Count, &tally);
        FAIL() << "the worker's exception was lost";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "worker 2 failed");
    }
    EXPECT_EQ(tally.calls, std::vector<int>(4, 1));
    EXPECT_EQ(tally.running, 0);

    // The pool carries on, and an old failure does not come back.
    tally.throwAt = -1;
    tally.calls.assign(4, 0);
    EXPECT_NO_THROW(pool.Run(4, &Count, &tally));
    EXPECT_EQ(tally.calls, std::vector<int>(4, 1));
}
