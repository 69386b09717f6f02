/*
 * Turns a saved run file into command-line options and a resumed session, and replays a saved
 * organism. LoadResumedRun comes first: it takes the settings and seed from the file.
 * ResumeSession then restores the snapshot and reapplies only the live settings given, plus the
 * thread count.
 */
#include "evolve/SavedRuns.h"

#include <cstdio>

#include "session/GameTable.h"
#include "session/OrganismFile.h"

std::string LoadResumedRun(EvolveOptions& options, RunSnapshot& snapshot)
{
    if (std::string error = LoadRunFile(options.resumePath, snapshot); !error.empty())
        return "--resume: " + error;
    // Settings given on the command line are copied over the file's, row by row. A --game row is
    // accepted only when it names the file's game.
    Settings resumed = snapshot.settings;
    for (const SettingRow* row : options.givenSettings)
    {
        if (row->kind == SettingKind::Game && options.settings.gameIndex != snapshot.settings.gameIndex)
            return "--resume: \"" + options.resumePath + "\" is a run of " +
                   FindGame(snapshot.settings.gameIndex)->comboText + ", not of the --game given";
        CopySetting(*row, options.settings, resumed);
    }
    if (const std::string error = CheckAlgorithmRows(options.givenSettings, resumed); !error.empty())
        return "--resume: \"" + options.resumePath + "\" is a run of " + AlgorithmName(resumed.algorithm) + ": " +
               error;
    options.settings = resumed;
    options.seed = snapshot.seed;
    // Marking the seed as given keeps Run from replacing it with the clock seed.
    options.seedGiven = true;
    return "";
}

void ResumeSession(EvolutionSession& session, const RunSnapshot& snapshot, const EvolveOptions& options)
{
    RestoreRun(session, snapshot);
    // A live setting changed between generations, as the workbench's widget changes it.
    Settings settings = session.settings;
    for (const SettingRow* row : options.givenSettings)
    {
        if (row->live)
            CopySetting(*row, options.settings, settings);
    }
    // Threads above 0 turn on multithreaded episodes and set the evolver's thread count; otherwise
    // the restored count stays.
    settings.multithreadEpisodes = options.threads > 0;
    session.ChangeSettings(settings);
    if (options.threads > 0)
        session.evolver.config.threadCount = static_cast<uint32_t>(options.threads);
}

int PlayOrganismFile(const std::string& path)
{
    OrganismRecord record;
    if (const std::string error = LoadOrganismFile(path, record); !error.empty())
    {
        std::fprintf(stderr, "evolve: --play: %s\n", error.c_str());
        return 2;
    }
    // The recorded and replayed fitness are printed together so they can be compared.
    const float fitness = ReplayOrganism(record);
    std::printf("# %s organism from generation %u, recorded fitness %.9g in %u steps\n",
                FindGame(record.settings.gameIndex)->comboText, record.generation,
                static_cast<double>(record.fitness), record.steps);
    std::printf("fitness %.9g\n", static_cast<double>(fitness));
    return 0;
}
