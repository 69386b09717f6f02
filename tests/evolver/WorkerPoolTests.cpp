// The worker pool: every worker of a round runs once, on threads kept from round to round, and
// a worker's exception reaches the caller only after the whole round.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "evolver/WorkerPool.h"
#include "support/ThreadState.h"

namespace
{
// Every job of a round waits inside until the test lets it go: the test sees the round's workers
// at work all at once, and checks meanwhile that Run is still waiting for them. The failing job
// is let go alone, before the others, to throw.
struct Tally
{
    std::mutex mutex;                  // guards everything below but the atomics
    std::condition_variable changed;   // a job came in, or jobs were let go
    std::vector<int> calls;            // per worker index, this round
    std::set<std::thread::id> threads; // every thread that ran a job, over all rounds
    int arrived = 0;                   // jobs come in this round
    int running = 0;                   // jobs inside now
    bool released = false;             // the round's jobs may return
    bool throwNow = false;             // the failing job may throw
    int throwAt = -1;                  // the worker whose job throws; -1 none
    std::atomic<pid_t> thrower{0};     // the failing job's thread
    std::atomic<bool> thrown{false};   // the failing job is on its way out
};

void Count(void* context, uint32_t worker)
{
    Tally& tally = *static_cast<Tally*>(context);
    std::unique_lock<std::mutex> lock(tally.mutex);
    ++tally.calls[worker];
    tally.threads.insert(std::this_thread::get_id());
    ++tally.arrived;
    ++tally.running;
    tally.changed.notify_all();
    if (static_cast<int>(worker) == tally.throwAt)
    {
        tally.thrower = gettid();
        tally.changed.wait(lock, [&] { return tally.throwNow; });
        --tally.running;
        tally.thrown = true;
        throw std::runtime_error("worker " + std::to_string(worker) + " failed");
    }
    tally.changed.wait(lock, [&] { return tally.released; });
    --tally.running;
}

struct Round
{
    bool returnedWhileHeld = false;  // Run returned, or woke to return, while jobs were inside
    std::string failure;             // what Run threw; empty when nothing
    std::thread::id caller;          // the thread that called Run
};

// Runs one round of count workers, calling Run from a thread of its own. Once all count jobs
// are inside at once and the caller sleeps in Run, the failing job (if any) is let go alone and
// the test waits until its worker is back asleep in the pool; then every job is let go. A pool
// that ran the jobs one after another would keep the test waiting here.
Round RunHeld(WorkerPool& pool, Tally& tally, uint32_t count)
{
    {
        const std::lock_guard<std::mutex> lock(tally.mutex);
        tally.calls.assign(count, 0);
        tally.arrived = 0;
        tally.released = false;
        tally.throwNow = false;
        tally.thrower = 0;
        tally.thrown = false;
    }
    Round round;
    std::atomic<pid_t> callerId{0};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        callerId = gettid();
        try
        {
            pool.Run(count, &Count, &tally);
        }
        catch (const std::runtime_error& error)
        {
            round.failure = error.what();
        }
        returned = true;
    });
    round.caller = caller.get_id();
    {
        std::unique_lock<std::mutex> lock(tally.mutex);
        tally.changed.wait(lock, [&] { return tally.arrived == static_cast<int>(count); });
    }
    // A caller woken by the kernel is no longer asleep, even before it runs: so whichever way Run
    // would return early, it is seen.
    while (count > 0 && !returned && (callerId == 0 || !Asleep(callerId)))
        std::this_thread::yield();
    round.returnedWhileHeld = count > 0 && returned;
    if (tally.throwAt >= 0 && tally.throwAt < static_cast<int>(count))
    {
        {
            const std::lock_guard<std::mutex> lock(tally.mutex);
            tally.throwNow = true;
        }
        tally.changed.notify_all();
        while (!returned && !(tally.thrown && Asleep(tally.thrower)))
            std::this_thread::yield();
        round.returnedWhileHeld = round.returnedWhileHeld || returned || !Asleep(callerId);
    }
    {
        const std::lock_guard<std::mutex> lock(tally.mutex);
        tally.released = true;
    }
    tally.changed.notify_all();
    caller.join();
    return round;
}
} // namespace

TEST(WorkerPool, EveryWorkerOfARoundRunsOnceOnThreadsKeptBetweenRounds)
{
    WorkerPool pool;
    Tally tally;
    std::set<std::thread::id> callers;
    for (const uint32_t count : {3u, 1u, 5u, 2u, 5u, 0u})
    {
        SCOPED_TRACE(count);
        const Round round = RunHeld(pool, tally, count);
        callers.insert(round.caller);
        const std::lock_guard<std::mutex> lock(tally.mutex);
        EXPECT_EQ(tally.calls, std::vector<int>(count, 1));
        EXPECT_EQ(tally.running, 0) << "Run returned before its workers";
        EXPECT_FALSE(round.returnedWhileHeld) << "Run returned before its workers";
    }
    EXPECT_EQ(pool.Size(), 5u);
    const std::lock_guard<std::mutex> lock(tally.mutex);
    EXPECT_EQ(tally.threads.size(), 5u) << "a round started threads of its own";
    for (const std::thread::id caller : callers)
        EXPECT_FALSE(tally.threads.count(caller)) << "a job ran on the thread that called Run";
}

TEST(WorkerPool, AFailingWorkerReachesTheCallerAfterTheWholeRound)
{
    WorkerPool pool;
    Tally tally;
    tally.throwAt = 2;
    const Round failed = RunHeld(pool, tally, 4);
    EXPECT_EQ(failed.failure, "worker 2 failed") << "the worker's exception was lost";
    EXPECT_FALSE(failed.returnedWhileHeld) << "the exception came before the round's end";
    {
        const std::lock_guard<std::mutex> lock(tally.mutex);
        EXPECT_EQ(tally.calls, std::vector<int>(4, 1));
        EXPECT_EQ(tally.running, 0);
        // The pool carries on, and an old failure does not come back.
        tally.throwAt = -1;
    }
    const Round next = RunHeld(pool, tally, 4);
    EXPECT_EQ(next.failure, "");
    const std::lock_guard<std::mutex> lock(tally.mutex);
    EXPECT_EQ(tally.calls, std::vector<int>(4, 1));
}
