#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

// What the run thread is doing. One value, moved by the GUI thread (a run starts, the user or
// shut-down asks it to stop, a failure is cleared) and by the run thread (its run ended):
//
//   Idle, Failed --"Run Generation"--> RunningOne --returned--> Idle
//   Idle, Failed --"Run Generations"--> RunningMany --"Running...", close--> Stopping --returned--> Idle
//   RunningOne, RunningMany, Stopping --a generation threw--> Failed --population rebuilt--> Idle
//   Idle, Failed --"Construct"--> Building --built--> Idle; --threw, or given up at close--> Failed
enum class RunPhase
{
    Idle,        // no run; the GUI thread owns the population
    RunningOne,  // "Run Generation": one generation on the run thread
    RunningMany, // "Run Generations": generation after generation until asked to stop
    Stopping,    // asked to stop: the run ends after the generation in progress
    Failed,      // the last run ended with an error; the GUI thread owns the population again
    Building,    // a population being built on the run thread, so that the window stays live
};

// The run state: the phase, the message of a failed run, and a way to wait for a run's end.
// Every member function may be called from any thread.
class RunState
{
public:
    // Room for a failure's message, terminator included; longer messages are cut. Fixed so that
    // recording an out-of-memory failure allocates nothing.
    static constexpr size_t kMessageCapacity = 256;
    using Message = std::array<char, kMessageCapacity>;

    // The one table of transitions: true when a run state may go from from to to.
    static bool Allowed(RunPhase from, RunPhase to);
    // A run thread is at work in phase: the population, the game and the settings the episodes
    // read belong to it.
    static bool InProgress(RunPhase phase)
    {
        return phase == RunPhase::RunningOne || phase == RunPhase::RunningMany || phase == RunPhase::Stopping ||
               phase == RunPhase::Building;
    }

    // Moves to to when the table allows it from the current phase, in one step, so that of two
    // threads trying the same move only one succeeds; false (nothing changes) otherwise. Moving
    // to Failed keeps message (null: "unknown error") as one line; any other move forgets it.
    bool MoveTo(RunPhase to, const char* message = nullptr);

    RunPhase Phase() const { return phase.load(); }
    bool RunInProgress() const { return InProgress(Phase()); }
    // Blocks until no run is in progress.
    void WaitForRunEnd();
    // The message of the failure when Failed, otherwise an empty string.
    Message FailureMessage() const;

private:
    mutable std::mutex mutex;          // held by every move, so that check and change are one step
    std::condition_variable runEnded;  // notified by every move
    std::atomic<RunPhase> phase{RunPhase::Idle}; // written under mutex; read without it
    Message failure{};                 // guarded by mutex
};
