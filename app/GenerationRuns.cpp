// The run procedures of "Run Generation" and "Run Generations", which StartRun calls on the run
// thread, and the fitness statistics they record after every generation.

#include <chrono>
#include <mutex>

#include "app/Application.h"
#include "session/FitnessSummary.h"

namespace
{
    int64_t MonotonicNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    float SecondsSince(int64_t start)
    {
        return static_cast<float>(static_cast<double>(MonotonicNanoseconds() - start) / 1e9);
    }
}

void Application::RunOneGeneration(Application& app)
{
    // The claim on evolving is one atomic step, so two procedures can never both pass it.
    bool expected = false;
    if (!app.evolver.initiated || !app.evolving.compare_exchange_strong(expected, true))
        return;
    const int64_t start = MonotonicNanoseconds();
    app.game->SetEvolving(true);

    app.evolver.RunGeneration();

    app.evolving.store(false);
    app.game->SetEvolving(false);
    app.generationSeconds.store(SecondsSince(start));
    // A generation given up at shut-down has no meaningful fitness.
    if (app.abandonGeneration.load())
        return;
    app.RecordGenerationStatistics();
    // From this thread StartPreview becomes a request that the GUI thread takes after the run.
    app.StartPreview(0);
}

void Application::RunGenerationsUntilStopped(Application& app)
{
    bool expected = false;
    if (!app.evolving.compare_exchange_strong(expected, true))
        return;
    app.runningGenerations.store(true);
    app.game->SetEvolving(true);

    // Shut-down may have asked the loop to stop before this thread set runningGenerations.
    while (app.evolver.initiated && app.runningGenerations.load() && !app.abandonGeneration.load())
    {
        const int64_t start = MonotonicNanoseconds();
        app.evolver.RunGeneration();
        app.generationSeconds.store(SecondsSince(start));
        if (app.abandonGeneration.load())
            break;
        app.RecordGenerationStatistics();
    }

    if (app.evolver.initiated && !app.abandonGeneration.load())
        app.StartPreview(0);
    app.game->SetEvolving(false);
    app.evolving.store(false);
    app.runningGenerations.store(false);
}

void Application::RecordGenerationStatistics()
{
    const FitnessSummary summary = SummariseFitness(evolver);
    const float average = summary.average;
    const float maximum = summary.maximum;
    const float minimum = summary.minimum;

    std::lock_guard<std::mutex> lock(statisticsMutex);
    averageFitness.push_back(average);
    maximumFitness.push_back(maximum);
    minimumFitness.push_back(minimum);
    const float upper = maximum + 1.0f;
    const float lower = minimum - 1.0f;
    if (upper > plotMaxFitness)
        plotMaxFitness = upper;
    if (lower < plotMinFitness)
        plotMinFitness = lower;
}
