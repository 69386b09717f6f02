#include "app/RunState.h"

bool RunState::Allowed(RunPhase from, RunPhase to)
{
    switch (from)
    {
    case RunPhase::Idle:
        return to == RunPhase::RunningOne || to == RunPhase::RunningMany || to == RunPhase::Building;
    case RunPhase::RunningOne:
    case RunPhase::RunningMany:
        return to == RunPhase::Stopping || to == RunPhase::Idle || to == RunPhase::Failed;
    case RunPhase::Stopping:
    case RunPhase::Building:
        // A build is not stopped between steps: shut-down gives it up through the session.
        return to == RunPhase::Idle || to == RunPhase::Failed;
    case RunPhase::Failed:
        // Idle: the population the failure concerned was rebuilt or dropped.
        return to == RunPhase::RunningOne || to == RunPhase::RunningMany || to == RunPhase::Building ||
               to == RunPhase::Idle;
    }
    return false;
}

bool RunState::MoveTo(RunPhase to, const char* message)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!Allowed(phase.load(), to))
            return false;
        failure.fill('\0');
        if (to == RunPhase::Failed)
        {
            if (message == nullptr || *message == '\0')
                message = "unknown error";
            // One line in "Data": line breaks become spaces.
            for (size_t i = 0; i + 1 < failure.size() && message[i] != '\0'; ++i)
                failure[i] = (message[i] == '\n' || message[i] == '\r') ? ' ' : message[i];
        }
        phase.store(to);
    }
    runEnded.notify_all();
    return true;
}

void RunState::WaitForRunEnd()
{
    std::unique_lock<std::mutex> lock(mutex);
    runEnded.wait(lock, [this] { return !InProgress(phase.load()); });
}

RunState::Message RunState::FailureMessage() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}
