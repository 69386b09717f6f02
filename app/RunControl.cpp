#include "app/Application.h"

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
    runningGenerations.store(false);
    abandonGeneration.store(true);
    if (runThread.joinable())
        runThread.join();
}
