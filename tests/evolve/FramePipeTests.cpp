// The hand-over of frames between the thread that draws a clip and the one that encodes it:
// slots lent to one side at a time, consumed in order, and the consumer's first error stopping
// the drawer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "video/FramePipe.h"

namespace
{
constexpr int kFrames = 2000;

// Slots of plain numbers written by the drawer and read by the consumer, and a mark of which
// slot the consumer is inside: a slot lent to both sides at once shows as a frame read with
// another's number or a slot given to the drawer while marked.
struct Slots
{
    explicit Slots(int count) : numbers(static_cast<size_t>(count), -1), inConsumer(static_cast<size_t>(count)) {}
    std::vector<int> numbers;                   // written outside any lock: the pipe orders them
    std::vector<std::atomic<bool>> inConsumer;
};

// Every frame reaches the consumer once, in order, with what the drawer wrote in its slot, and
// the drawer is never handed a slot the consumer is still reading; for one slot (the drawer
// waits for every frame) up to several (it runs ahead).
TEST(FramePipeTest, EveryFrameIsConsumedOnceInOrderFromASlotNoLongerTheDrawers)
{
    for (const int slotCount : {1, 2, 3, 5})
    {
        SCOPED_TRACE("slots: " + std::to_string(slotCount));
        Slots slots(slotCount);
        std::vector<int> consumed;
        std::atomic<bool> drawerHadBusySlot{false};
        FramePipe pipe(slotCount, [&](int slot) {
            slots.inConsumer[static_cast<size_t>(slot)] = true;
            // A little work, so that the drawer often finds every slot taken and waits.
            volatile int spin = 0;
            for (int i = 0; i < 2000; ++i)
                spin = spin + i;
            consumed.push_back(slots.numbers[static_cast<size_t>(slot)]);
            slots.inConsumer[static_cast<size_t>(slot)] = false;
            return std::string();
        });
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const int slot = pipe.NextFree();
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, slotCount);
            if (slots.inConsumer[static_cast<size_t>(slot)])
                drawerHadBusySlot = true;
            slots.numbers[static_cast<size_t>(slot)] = frame;
            pipe.Queue();
        }
        // Finish waits for the frames still queued.
        EXPECT_EQ(pipe.Finish(), "");
        EXPECT_FALSE(drawerHadBusySlot);
        ASSERT_EQ(consumed.size(), static_cast<size_t>(kFrames));
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_EQ(consumed[static_cast<size_t>(frame)], frame);
    }
}

// The consumer's first error stops the clip: no later frame is consumed, NextFree then says so
// (-1) instead of waiting for ever on slots that will not come free, and Finish gives that first
// error.
TEST(FramePipeTest, TheConsumersFirstErrorStopsTheDrawerAndIsTheOneReported)
{
    constexpr int kSlots = 3;
    constexpr int kFailingFrame = 7;
    std::vector<int> numbers(kSlots, -1);
    std::vector<int> consumed;
    FramePipe pipe(kSlots, [&](int slot) {
        const int frame = numbers[static_cast<size_t>(slot)];
        consumed.push_back(frame);
        return frame < kFailingFrame ? std::string() : "frame " + std::to_string(frame) + " failed";
    });
    // The drawer goes on until told to stop: it gets at most the slots the failed consumer left.
    int frame = 0;
    for (int slot = pipe.NextFree(); slot >= 0; slot = pipe.NextFree())
    {
        numbers[static_cast<size_t>(slot)] = frame++;
        pipe.Queue();
        ASSERT_LE(frame, kFailingFrame + 1 + kSlots);
    }
    EXPECT_EQ(pipe.Finish(), "frame 7 failed");
    ASSERT_EQ(consumed.size(), static_cast<size_t>(kFailingFrame + 1));
    for (int i = 0; i <= kFailingFrame; ++i)
        EXPECT_EQ(consumed[static_cast<size_t>(i)], i);
}

// A pipe finished with nothing queued (a clip stopped before its first frame) ends cleanly, and
// finishing twice (Finish, then the destructor's) is harmless.
TEST(FramePipeTest, FinishingWithNothingQueuedEndsCleanly)
{
    std::atomic<int> calls{0};
    FramePipe pipe(2, [&](int) {
        ++calls;
        return std::string();
    });
    EXPECT_EQ(pipe.Finish(), "");
    EXPECT_EQ(pipe.Finish(), "");
    EXPECT_EQ(calls.load(), 0);
}
} // namespace
