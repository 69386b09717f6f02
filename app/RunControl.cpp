#include "app/Application.h"

#include <chrono>

void Application::StartRun(RunProcedure procedure)
{
    // Refused here rather than in the procedure, so a second click in the frames before the
    // new thread sets evolving cannot start a second run.
    if (RunInProgress())
        return;
    // The previous run's procedure has returned; its thread is ending or has ended.
    if (runThread.joinable())
        runThread.join();
    runActive.store(true);
    try
    {
        runThread = std::thread([this, procedure] {
            procedure(*this);
            runActive.store(false);
        });
    }
    catch (...)
    {
        runActive.store(false);
        throw;
    }
}

void Application::StopRunAndWait()
{
    abandonGeneration.store(true);
    // Cleared again until the procedure has returned: a run that had only just started may
    // set runningGenerations after the first request to stop.
    while (RunInProgress())
    {
        runningGenerations.store(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runningGenerations.store(false);
    if (runThread.joinable())
        runThread.join();
}
