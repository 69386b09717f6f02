/*
 * Lends a ring of slots from the drawer to a worker thread. NextFree waits for the slot in turn to
 * empty, and Queue marks it full and wakes the worker. Run consumes full slots in the same ring
 * order, clears each and keeps the first error. Finish sets closing and joins the worker.
 */
#include "video/FramePipe.h"

#include <utility>

FramePipe::FramePipe(int slotCount, Consumer consumer)
    : consume(std::move(consumer)), full(static_cast<size_t>(slotCount < 1 ? 1 : slotCount), 0)
{
    worker = std::thread(&FramePipe::Run, this);
}

FramePipe::~FramePipe()
{
    Finish();
}

int FramePipe::NextFree()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !full[static_cast<size_t>(nextFree)] || !error.empty(); });
    return error.empty() ? nextFree : -1;
}

void FramePipe::Queue()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        full[static_cast<size_t>(nextFree)] = 1;
    }
    changed.notify_all();
    // Advanced outside the lock because only the drawer reads it; with three slots it goes 0, 1,
    // 2, 0.
    nextFree = (nextFree + 1) % static_cast<int>(full.size());
}

std::string FramePipe::Finish()
{
    if (worker.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        changed.notify_all();
        worker.join();
    }
    std::lock_guard<std::mutex> lock(mutex);
    return error;
}

void FramePipe::Run()
{
    const int slotCount = static_cast<int>(full.size());
    int slot = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return full[static_cast<size_t>(slot)] != 0 || closing; });
            // Closing ends the loop only at an empty slot, so frames queued before Finish are
            // still consumed; after an error none are.
            if (full[static_cast<size_t>(slot)] == 0 || !error.empty())
                return;
        }
        // A queued slot is the consumer's until released: read outside the lock.
        std::string result = consume(slot);
        {
            std::lock_guard<std::mutex> lock(mutex);
            full[static_cast<size_t>(slot)] = 0;
            if (!result.empty() && error.empty())
                error = std::move(result);
        }
        changed.notify_all();
        slot = (slot + 1) % slotCount;
    }
}
