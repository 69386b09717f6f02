// The run procedures of "Run Generation" and "Run Generations", which StartRun calls on the run
// thread, and the fitness statistics they record after every generation. What RunGeneration
// throws leaves them at once: the run thread records it as the run's failure (RunControl.cpp).

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/Application.h"
#include "session/GenerationRun.h"

void Application::RunOneGeneration(Application& app)
{
    if (!app.evolver.initiated)
        return;
    const GenerationRecord record = RunNextGeneration(app, {});
    app.generationSeconds.store(record.seconds);
    // A generation given up at shut-down has no meaningful fitness.
    if (app.abandonGeneration.load())
        return;
    app.RecordGenerationStatistics(record);
    // From the run thread StartPreview becomes a request that the GUI thread takes after the run.
    app.StartPreview(0);
}

void Application::RunGenerationsUntilStopped(Application& app)
{
    // "Running..." and shut-down move the run on to Stopping; the generation in progress ends first.
    while (app.evolver.initiated && app.runState.Phase() == RunPhase::RunningMany)
    {
        const GenerationRecord record = RunNextGeneration(app, {});
        app.generationSeconds.store(record.seconds);
        if (app.abandonGeneration.load())
            break;
        app.RecordGenerationStatistics(record);
    }
    if (app.evolver.initiated && !app.abandonGeneration.load())
        app.StartPreview(0);
}

void Application::RecordGenerationStatistics(const GenerationRecord& record)
{
    std::lock_guard<std::mutex> lock(statisticsMutex);
    generations.push_back(record);
    WidenPlotBounds(record);
}

void Application::WidenPlotBounds(const GenerationRecord& record)
{
    if (record.tested && !std::isnan(record.bestTest))
    {
        plotMaxFitness = std::max(plotMaxFitness, record.bestTest + 1.0f);
        plotMinFitness = std::min(plotMinFitness, record.bestTest - 1.0f);
    }
    plotMaxFitness = std::max(plotMaxFitness, record.maximum + 1.0f);
    plotMinFitness = std::min(plotMinFitness, record.minimum - 1.0f);
}
