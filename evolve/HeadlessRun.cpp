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
