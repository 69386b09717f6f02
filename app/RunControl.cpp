#include "app/RunControl.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

RunControl::~RunControl()
{
    if (thread.joinable())
        thread.join();
}

bool RunControl::Start(std::function<void()> body, RunPhase running)
{
    if (running != RunPhase::RunningOne && running != RunPhase::RunningMany && running != RunPhase::Building)
        return false; // not a phase a run starts in
    // Claimed here rather than on the new thread, so that a second click in the frames before
    // that thread starts finds the run in progress.
    if (!state.MoveTo(running))
        return false;
    // The previous run has ended, so its thread is ending or has ended.
    if (thread.joinable())
        thread.join();
    try
    {
        thread = std::thread(&RunControl::RunOnRunThread, this, std::move(body));
    }
    catch (const std::exception& error)
    {
        state.MoveTo(RunPhase::Failed, error.what());
    }
    return true;
}

void RunControl::RunOnRunThread(const std::function<void()>& body)
{
    // Copied inside the handlers: an exception's message does not outlive it.
    bool failed = false;
    RunState::Message message{};
    try
    {
        body();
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
    state.MoveTo(failed ? RunPhase::Failed : RunPhase::Idle, message.data());
}

void RunControl::StopAndWait()
{
    state.MoveTo(RunPhase::Stopping);
    state.WaitForRunEnd();
    if (thread.joinable())
        thread.join();
}

int RunControl::TakePreviewRequest()
{
    if (InProgress() || requestedPreview.load() < 0)
        return -1;
    return requestedPreview.exchange(-1);
}
