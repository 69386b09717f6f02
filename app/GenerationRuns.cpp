// The run procedures of "Run Generation" and "Run Generations", which StartRun calls on the run
// thread, and the fitness statistics they record after every generation. What RunGeneration
// throws leaves them at once: the run thread records it as the run's failure (RunControl.cpp).

#include <chrono>
#include <cmath>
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
    if (!app.evolver.initiated)
        return;
    const int64_t start = MonotonicNanoseconds();
    app.evolver.RunGeneration();
    app.generationSeconds.store(SecondsSince(start));
    // A generation given up at shut-down has no meaningful fitness.
    if (app.abandonGeneration.load())
        return;
    app.RecordGenerationStatistics();
    // From the run thread StartPreview becomes a request that the GUI thread takes after the run.
    app.StartPreview(0);
}

void Application::RunGenerationsUntilStopped(Application& app)
{
    // "Running..." and shut-down move the run on to Stopping; the generation in progress ends first.
    while (app.evolver.initiated && app.runState.Phase() == RunPhase::RunningMany)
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
}

void Application::RecordGenerationStatistics()
{
    const FitnessSummary summary = SummariseFitness(evolver);
    const float average = summary.average;
    const float maximum = summary.maximum;
    const float minimum = summary.minimum;
    const float test = RunHeldOutTest();

    std::lock_guard<std::mutex> lock(statisticsMutex);
    averageFitness.push_back(average);
    maximumFitness.push_back(maximum);
    minimumFitness.push_back(minimum);
    bestSteps.push_back(summary.bestSteps);
    bestStepLimit = OrganismStepLimit();
    if (!std::isnan(test) || !testFitness.empty())
    {
        // A gap for every earlier generation run without a test.
        testFitness.resize(averageFitness.size() - 1, NAN);
        testFitness.push_back(test);
        if (test + 1.0f > plotMaxFitness)
            plotMaxFitness = test + 1.0f;
        if (test - 1.0f < plotMinFitness)
            plotMinFitness = test - 1.0f;
    }
    const float upper = maximum + 1.0f;
    const float lower = minimum - 1.0f;
    if (upper > plotMaxFitness)
        plotMaxFitness = upper;
    if (lower < plotMinFitness)
        plotMinFitness = lower;
}
