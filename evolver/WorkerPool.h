#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Worker threads kept from one generation to the next, so that running a generation's episodes
// starts no thread and allocates nothing once the pool has grown to the most workers asked for.
// Idle workers sleep on a condition variable.
class WorkerPool
{
public:
    // One worker's part of a round: called as job(context, worker) for worker 0 .. count - 1.
    using Job = void (*)(void* context, uint32_t worker);

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Wakes every worker to stop and joins it.
    ~WorkerPool();

    // Runs job on count workers at once and returns when every one of them has returned; the
    // first exception a job throws is rethrown here then. Grows the pool first when it has fewer
    // than count workers; a thread that cannot be started throws std::system_error before any job
    // runs (the workers started so far stay). One caller at a time.
    void Run(uint32_t count, Job job, void* context);

    // Workers started so far.
    uint32_t Size() const;

private:
    void Work(uint32_t index, uint64_t seenRound);

    mutable std::mutex mutex;
    std::condition_variable wake;     // a new round, or stopping
    std::condition_variable finished; // the round's last worker has returned
    std::vector<std::thread> threads; // guarded by mutex, as is everything below
    uint64_t round = 0;               // counts the rounds started
    uint32_t active = 0;              // workers 0 .. active - 1 take part in the current round
    uint32_t pending = 0;             // of them, those still working
    Job job = nullptr;
    void* context = nullptr;
    std::exception_ptr failure;       // the round's first exception
    bool stopping = false;
};
