#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Frames handed from the thread that draws them to a thread that encodes them, so that drawing
// the next frame and encoding the last ones go on at once on two cores. The pipe owns no
// pixels: it lends its user's frame slots (numbered 0 to slotCount - 1, reused in turn for the
// whole clip, so memory stays flat however long it is) to one side at a time. The drawer writes
// a frame straight into a free slot and queues it; the encoder reads it there. Nothing is copied
// on the way.
//
// Threads. NextFree, Queue and Finish are called by one thread (the drawer); the consumer runs
// on the pipe's own thread, one slot at a time, in the order queued. A slot is the drawer's
// from NextFree to Queue and the consumer's from Queue until its call returns; the lock taken
// at each hand-over orders what either side wrote in it. Every shared member is guarded by
// mutex.
class FramePipe
{
public:
    // consume(slot) encodes the frame in that slot and returns "" or one line; after the first
    // error no more frames are consumed and NextFree returns -1.
    using Consumer = std::function<std::string(int slot)>;

    // slotCount: 1 or more; with more, the drawer may run further ahead of the encoder.
    FramePipe(int slotCount, Consumer consumer);
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;
    // Finishes if Finish was not called.
    ~FramePipe();

    // Waits until the next slot in turn is free and gives its number: the drawer writes the
    // frame there, then calls Queue. -1 once the consumer has failed: stop drawing, then call
    // Finish.
    int NextFree();
    // Hands the slot NextFree gave to the consumer.
    void Queue();
    // Waits until every queued frame is consumed and stops the thread. The first error, or "".
    std::string Finish();

private:
    Consumer consume;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> full;  // guarded: per slot, queued and not yet consumed
    int nextFree = 0;        // drawer's only: the slot NextFree gives next
    bool closing = false;    // guarded: no more frames will come
    std::string error;       // guarded: the consumer's first error
    std::thread worker;

    void Run();
};
