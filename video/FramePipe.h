#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Frames handed from the thread that draws them to a thread that encodes them, so that drawing
// the next frame and encoding the last one go on at once on two cores. Two frame buffers are
// reused for the whole clip: memory stays flat however long it is.
//
// Threads. Push and Finish are called by one thread (the drawer); the consumer function runs
// on the pipe's own thread, one frame at a time, in order. Every shared member is guarded by
// mutex.
class FramePipe
{
public:
    // consume(pixels, stride) encodes one frame and returns "" or one line; after the first
    // error no more frames are consumed and Push returns false.
    using Consumer = std::function<std::string(const unsigned char* pixels, int stride)>;

    explicit FramePipe(Consumer consumer);
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;
    // Finishes if Finish was not called.
    ~FramePipe();

    // Copies a frame of height rows, stride bytes apart, into a free buffer (waiting for one)
    // and queues it. False once the consumer has failed: stop drawing, then call Finish.
    bool Push(const unsigned char* pixels, int stride, int height);
    // Waits until every queued frame is consumed and stops the thread. The first error, or "".
    std::string Finish();

private:
    Consumer consume;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> buffers[2]; // guarded; a buffer is the drawer's while not full
    int strides[2] = {};
    bool full[2] = {};                     // guarded: queued, not yet consumed
    int nextPush = 0;                      // drawer's only
    bool closing = false;                  // guarded: no more frames will come
    std::string error;                     // guarded: the consumer's first error
    std::thread worker;

    void Run();
};
