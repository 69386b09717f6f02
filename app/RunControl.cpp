#include "app/Application.h"

#include <cstdio>
#include <exception>
#include <new>

#include "games/RacerSystem.h"

void Application::StartRun(RunProcedure procedure, RunPhase running)
{
    if (running != RunPhase::RunningOne && running != RunPhase::RunningMany)
        return; // not a phase a run starts in
    // Claimed here rather than on the new thread, so that a second click in the frames before
    // that thread starts finds the run in progress.
    if (!runState.MoveTo(running))
        return;
    // The previous run has ended, so its thread is ending or has ended.
    if (runThread.joinable())
        runThread.join();
    // Elites' fitness kept from before a track edit was earned on another track.
    if (const RacerSystem* racer = CurrentRacer())
    {
        if (racer->trackVersion != racerEditor.evaluatedTrackVersion)
            ForgetEliteFitness();
        racerEditor.evaluatedTrackVersion = racer->trackVersion;
    }
    try
    {
        runThread = std::thread(&Application::RunOnRunThread, this, procedure);
    }
    catch (const std::exception& error)
    {
        runState.MoveTo(RunPhase::Failed, error.what());
    }
}

void Application::RunOnRunThread(RunProcedure procedure)
{
    // Copied inside the handlers: an exception's message does not outlive it.
    bool failed = false;
    RunState::Message message{};
    try
    {
        game->SetEvolving(true);
        procedure(*this);
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
        std::snprintf(message.data(), message.size(), "out of memory");
    }
    catch (const std::exception& error)
    {
        failed = true;
        std::snprintf(message.data(), message.size(), "%s", error.what());
    }
    catch (...)
    {
        failed = true;
    }
    // Before the run ends: from then on the GUI thread may replace the game.
    game->SetEvolving(false);
    runState.MoveTo(failed ? RunPhase::Failed : RunPhase::Idle, message.data());
}

void Application::StopRunAndWait()
{
    abandonGeneration.store(true);
    runState.MoveTo(RunPhase::Stopping);
    runState.WaitForRunEnd();
    if (runThread.joinable())
        runThread.join();
}
