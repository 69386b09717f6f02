/*
 * Drives a set of kept threads through numbered rounds. Run publishes the job, context and worker
 * count under the mutex, resets pending and failure, bumps round, wakes everyone and sleeps on
 * finished. Each worker runs its part once per new round value, outside the lock, and the one that
 * brings pending to 0 wakes Run. The destructor sets stopping, which ends every worker's wait.
 */
#include "evolver/WorkerPool.h"

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads)
    {
        thread.join();
    }
}

void WorkerPool::Run(uint32_t count, Job roundJob, void* roundContext)
{
    if (count == 0)
    {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (threads.size() < count)
    {
        threads.reserve(count);
        // A new worker starts from the current round, so that it waits for the next one.
        while (threads.size() < count)
        {
            threads.emplace_back(&WorkerPool::Work, this, static_cast<uint32_t>(threads.size()), round);
        }
    }
    job = roundJob;
    context = roundContext;
    active = count;
    pending = count;
    failure = nullptr;
    ++round;
    wake.notify_all();
    finished.wait(lock, [this] { return pending == 0; });
    if (failure)
    {
        std::exception_ptr first = failure;
        failure = nullptr;
        lock.unlock();
        std::rethrow_exception(first);
    }
}

uint32_t WorkerPool::Size() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<uint32_t>(threads.size());
}

void WorkerPool::Work(uint32_t index, uint64_t seenRound)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        wake.wait(lock, [&] { return stopping || round != seenRound; });
        if (stopping)
        {
            return;
        }
        seenRound = round;
        if (index >= active)
        {
            // Idle workers still record the round but leave pending alone, since it counts only
            // the active ones.
            continue;
        }
        const Job roundJob = job;
        void* const roundContext = context;
        // Jobs run unlocked so a round's workers run side by side.
        lock.unlock();
        std::exception_ptr error;
        try
        {
            roundJob(roundContext, index);
        }
        catch (...)
        {
            error = std::current_exception();
        }
        lock.lock();
        // Only the round's first exception is kept; later ones are dropped.
        if (error && !failure)
        {
            failure = error;
        }
        if (--pending == 0)
        {
            finished.notify_one();
        }
    }
}
