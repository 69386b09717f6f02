#include "app/GenerationRuns.h"

#include "app/Application.h"
#include "session/GenerationRun.h"

namespace
{
// Runs and times the next generation; false when it was given up at shut-down, whose fitness
// means nothing, so it is not recorded.
bool RunAndRecordGeneration(Application& app)
{
    const GenerationRecord record = RunNextGeneration(app.session, {});
    app.run.generationSeconds.store(record.seconds);
    if (app.session.abandonGeneration.load())
        return false;
    app.statistics.Record(record);
    return true;
}
} // namespace

void GenerationRuns::RunOneGeneration(Application& app)
{
    if (!app.session.evolver.initiated)
        return;
    if (!RunAndRecordGeneration(app))
        return;
    // From the run thread StartPreview becomes a request that the GUI thread takes after the run.
    app.StartPreview(0);
}

void GenerationRuns::RunGenerationsUntilStopped(Application& app)
{
    while (app.session.evolver.initiated && app.run.state.Phase() == RunPhase::RunningMany)
    {
        if (!RunAndRecordGeneration(app))
            break;
    }
    if (app.session.evolver.initiated && !app.session.abandonGeneration.load())
        app.StartPreview(0);
}
