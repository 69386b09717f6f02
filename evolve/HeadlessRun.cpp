#include "evolve/HeadlessRun.h"

void BuildSession(EvolutionSession& session, const EvolveOptions& options, const TrackShape* track)
{
    session.SelectGame(options.settings.gameIndex);
    if (RacerSystem* racer = session.game->EditableTrack(); racer != nullptr && track != nullptr)
        ApplyTrack(*racer, *track);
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

int RunGenerations(EvolutionSession& session, const Cluster& cluster, uint32_t generations,
                   std::vector<GenerationRecord>& history, ProgressLine* progress, const AfterGeneration& after)
{
    history.reserve(history.size() + generations);
    // The workbench marks the game as evolving for the whole of a run.
    session.game->SetEvolving(true);
    int status = 0;
    for (uint32_t generation = 1; generation <= generations && status == 0; ++generation)
    {
        // Without a progress line the generation runs on this thread; with one, on a thread
        // beside it while this one draws the bar.
        WaitCallback wait;
        if (progress != nullptr)
        {
            progress->Show(generation, generations, 0.0f, 0.0);
            wait = [&](float fraction, double seconds) { progress->Show(generation, generations, fraction, seconds); };
        }
        ExchangeReport exchange;
        history.push_back(RunNextGeneration(
            session, wait, [&](double seconds) { exchange = ExchangeResults(cluster, session, seconds); }));
        if (progress != nullptr)
            progress->Clear();
        if (after)
            status = after(history.back(), exchange);
    }
    session.game->SetEvolving(false);
    return status;
}
