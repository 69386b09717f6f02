#include "evolve/HeadlessRun.h"

#include <chrono>
#include <future>

void BuildSession(EvolutionSession& session, const EvolveOptions& options, const TrackShape* track)
{
    session.SelectGame(options.settings.gameIndex);
    if (track != nullptr)
        ApplyTrack(static_cast<RacerSystem&>(*session.game), *track);
    // Every setting at once, so that a new row of the settings table reaches the session too.
    Settings settings = options.settings;
    if (settings.hiddenLayerSizes.empty())
        settings.hiddenLayerSizes = session.settings.hiddenLayerSizes;
    settings.hiddenLayerCount = static_cast<int>(settings.hiddenLayerSizes.size());
    settings.multithreadEpisodes = options.threads > 0;
    session.ChangeSettings(settings);
    session.BuildPopulation();
    if (options.threads > 0)
        session.evolver.config.threadCount = static_cast<uint32_t>(options.threads);
}

GenerationRow RunNextGeneration(EvolutionSession& session, const WaitCallback& wait, const ResultsCallback& results)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    // Still 1 from the last generation until the episodes are prepared, after breeding.
    session.generationProgress.store(0.0f);
    // The generation runs on its own thread so that this one can show its progress; the future
    // hands back the end of the generation and anything it threw.
    std::future<void> generation = std::async(std::launch::async, [&session] { session.evolver.RunGeneration(); });
    while (generation.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    {
        if (wait)
            wait(session.generationProgress.load(), elapsed());
    }
    generation.get();
    if (results)
        results(elapsed());
    const double seconds = elapsed();

    const FitnessSummary summary = SummariseFitness(session.evolver);
    GenerationRow row;
    row.generation = session.evolver.generation;
    row.average = summary.average;
    row.maximum = summary.maximum;
    row.minimum = summary.minimum;
    row.seconds = static_cast<float>(seconds);
    row.organismSteps = session.episodeSteps.load();
    row.stepsPerSecond = seconds > 0.0 ? static_cast<double>(row.organismSteps) / seconds : 0.0;
    row.bestSteps = summary.bestSteps;
    row.stepLimit = session.OrganismStepLimit();
    if (session.settings.testEpisodes > 0)
    {
        row.tested = true;
        row.bestTest = session.RunHeldOutTest();
    }
    return row;
}
