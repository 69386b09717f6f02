#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "app/RunState.h"

// The run thread of the workbench and what it shares with the GUI thread: the run state, the
// last generation's wall time and the preview the run asks for at its end. The one way a run
// starts is Start, so that shut-down (StopAndWait) always finds the thread it has to wait for.
//
// Threads. Start and StopAndWait belong to the GUI thread; every other member may be read from
// any thread.
class RunControl
{
public:
    // Idle, running one generation or a series, stopping, failed, or building a population
    // (app/RunState.h). Moved to a running phase by Start, to Stopping by "Running..." and shut-down, and back by the run
    // thread when its body returns or throws.
    RunState state;
    // Wall time of the last generation ("Completion Time"), seconds, >= 0. Written by the run
    // thread, read by "Data", zeroed with the statistics.
    std::atomic<float> generationSeconds{0.0f};
    // An organism whose preview the run thread asked for at the end of a run, or -1. Set by
    // RequestPreview (any thread); taken by the GUI thread at the first frame after the run.
    // Dropped (-1) when the population is rebuilt or reset.
    std::atomic<int> requestedPreview{-1};

    RunControl() = default;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;
    // The owner stops and waits for the run (StopAndWait) before it releases what the body uses.
    ~RunControl();

    // Runs body on the run thread, the state moving to running (RunningOne, or RunningMany for a
    // series that "Running..." stops, or Building for a population being built), unless a run is
    // in progress: then nothing happens and the result is false. The run ends in Idle when body returns, or in Failed with the message of
    // what it threw (or of a thread that could not start); the program goes on either way.
    // GUI thread.
    bool Start(std::function<void()> body, RunPhase running);
    // A run has been started and its run thread has not finished it yet. Any thread.
    bool InProgress() const { return state.RunInProgress(); }
    // Asks the run to stop (the owner has already abandoned its generation), waits for its end
    // and joins its thread. Returns at once when no run is in progress. GUI thread.
    void StopAndWait();

    // Asks the GUI thread for the preview of organismIndex once no run is in progress. Any thread.
    void RequestPreview(int organismIndex) { requestedPreview.store(organismIndex); }
    // The organism whose preview was asked for, taken (the request cleared), or -1 when none was
    // asked for or a run is still in progress (it may still read the population). GUI thread.
    int TakePreviewRequest();

private:
    // The run thread's body: body, its end or its failure recorded in the run state.
    void RunOnRunThread(const std::function<void()>& body);

    std::thread thread; // the last run's thread; GUI thread only (start, join)
};
