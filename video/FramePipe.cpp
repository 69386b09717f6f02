#include "video/FramePipe.h"

#include <cstring>
#include <utility>

FramePipe::FramePipe(Consumer consumer) : consume(std::move(consumer))
{
    worker = std::thread(&FramePipe::Run, this);
}

FramePipe::~FramePipe()
{
    Finish();
}

bool FramePipe::Push(const unsigned char* pixels, int stride, int height)
{
    const int slot = nextPush;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !full[slot] || !error.empty(); });
        if (!error.empty())
            return false;
    }
    // The slot is the drawer's until it is marked full: copied outside the lock.
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    buffers[slot].resize(size);
    std::memcpy(buffers[slot].data(), pixels, size);
    strides[slot] = stride;
    {
        std::lock_guard<std::mutex> lock(mutex);
        full[slot] = true;
    }
    changed.notify_all();
    nextPush = 1 - slot;
    return true;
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
    int slot = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return full[slot] || closing; });
            if (!full[slot] || !error.empty())
                return;
        }
        // Full slots are the consumer's until released: read outside the lock.
        std::string result = consume(buffers[slot].data(), strides[slot]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            full[slot] = false;
            if (!result.empty() && error.empty())
                error = std::move(result);
        }
        changed.notify_all();
        slot = 1 - slot;
    }
}
