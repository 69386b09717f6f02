#include "evolve/Sweep.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "evolve/ExitStatus.h"
#include "evolve/HeadlessRun.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/OutputFile.h"

namespace fs = std::filesystem;

namespace
{
// csvPath with tag before its extension, or at its end when it has none.
std::string TaggedPath(const std::string& csvPath, const std::string& tag)
{
    const size_t slash = csvPath.find_last_of('/');
    const size_t dot = csvPath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 || dot == 0)
        return csvPath + tag;
    return csvPath.substr(0, dot) + tag + csvPath.substr(dot);
}

bool Comparing(const EvolveOptions& options)
{
    return !options.compare.empty();
}

// Every run of the sweep, rows still empty: each algorithm with every seed, algorithm by
// algorithm.
std::vector<SeedRun> PlannedRuns(const EvolveOptions& options)
{
    const std::vector<int> algorithms = Comparing(options) ? options.compare : std::vector<int>{options.settings.algorithm};
    std::vector<SeedRun> runs;
    for (const int algorithm : algorithms)
        for (const uint32_t seed : options.seeds)
            runs.push_back({seed, {}, algorithm});
    return runs;
}

std::string RunCsvPath(const EvolveOptions& options, const SeedRun& run)
{
    return Comparing(options) ? CompareCsvPath(options.csvPath, run.algorithm, run.seed)
                              : SeedCsvPath(options.csvPath, run.seed);
}

// The options that make run alone.
EvolveOptions RunOptions(const EvolveOptions& options, const SeedRun& run)
{
    EvolveOptions single = options;
    single.settings.algorithm = run.algorithm;
    single.seed = run.seed;
    single.seeds.clear();
    single.compare.clear();
    return single;
}

// One run's generations, its episodes shared between cluster's processes (a job of one process
// plays them all).
std::vector<GenerationRecord> PlayRun(const EvolveOptions& options, const SeedRun& run, const Cluster& cluster)
{
    EvolutionSession session(run.seed);
    BuildSession(session, RunOptions(options, run));
    ShareEpisodes(cluster, session);
    std::vector<GenerationRecord> rows;
    RunGenerations(session, cluster, static_cast<uint32_t>(options.generations), rows, nullptr, {});
    return rows;
}

// The held-out test of the run's last generation in the game's own score, when the game keeps
// one: "; held-out 21.3 pipes, 87 of 100 lived whole"; "" otherwise.
std::string HeldOutScoreText(const EvolveOptions& options, const GameEntry& game, const SeedRun& run)
{
    if (run.rows.empty() || !run.rows.back().tested)
        return "";
    const char* unit = GameScoreName(game);
    if (unit == nullptr)
        return "";
    char text[96];
    std::snprintf(text, sizeof text, "; held-out %.1f %s, %u of %d lived whole",
                  static_cast<double>(run.rows.back().testScore), unit, run.rows.back().testWholeEpisodes,
                  options.settings.testEpisodes);
    return text;
}

// "# cma-es seed 3: best fitness 12.5 in generation 7; solved in generation 5".
void PrintRunLine(const EvolveOptions& options, const GameEntry& game, const SeedRun& run)
{
    const std::string name = (Comparing(options) ? AlgorithmOptionName(run.algorithm) + " " : "") + "seed " +
                             std::to_string(run.seed);
    const uint32_t solved = FirstSolvedGeneration(game, run.rows);
    std::printf("# %s: %s%s%s\n", name.c_str(), FormatBestLine(run.rows).c_str(),
                solved == 0 ? "" : ("; solved in generation " + std::to_string(solved)).c_str(),
                HeldOutScoreText(options, game, run).c_str());
    std::fflush(stdout);
}

// Opens the summary and the plot before any run. Each run's file is opened and discarded too,
// so that a name that cannot be written (a folder in the way, a read-only file) is found before
// the first generation rather than after the whole sweep; a sweep of thousands of seeds would
// run out of descriptors holding them all open. Returns 0 or kExitBadInput.
int OpenSweepOutputs(const EvolveOptions& options, std::span<const SeedRun> runs, const Cluster& cluster,
                     OutputFile& summaryFile, OutputFile& plotFile)
{
    const auto outputFault = [&cluster](const std::string& message) {
        return AgreeToStart(cluster, message, kExitBadInput);
    };
    if (cluster.rank != 0)
        return 0;
    if (!options.csvPath.empty())
    {
        // Each run's file is named after the path given: a folder there would get files of no
        // extension beside it.
        std::error_code folderError;
        if (fs::is_directory(options.csvPath, folderError) || options.csvPath.ends_with('/'))
            return outputFault("--csv: \"" + options.csvPath + "\" names a folder; a sweep names each run's file after "
                               "a file name, like runs.csv");
        if (const std::string error = summaryFile.Open(SummaryCsvPath(options.csvPath)); !error.empty())
            return outputFault("--csv: " + error);
        for (const SeedRun& run : runs)
        {
            OutputFile probe;
            if (const std::string error = probe.Open(RunCsvPath(options, run)); !error.empty())
                return outputFault("--csv: " + error);
            probe.Discard();
        }
    }
    if (!options.plotPath.empty())
        if (const std::string error = plotFile.Open(options.plotPath); !error.empty())
            return outputFault("--plot: " + error);
    return 0;
}

// Plays every run and fills in its rows on process 0 (elsewhere the rows stay empty). Whole runs
// go to processes when every process gets one; otherwise every process plays a share of every
// run.
void PlayRuns(const EvolveOptions& options, const GameEntry& game, std::vector<SeedRun>& runs, const Cluster& cluster)
{
    const bool wholeRuns = cluster.size > 1 && runs.size() >= static_cast<size_t>(cluster.size);
    const Cluster alone;
    std::vector<int> owner(runs.size(), 0);
    std::vector<std::vector<GenerationRecord>> mine;
    for (size_t k = 0; k < runs.size(); ++k)
    {
        owner[k] = wholeRuns ? static_cast<int>(k % static_cast<size_t>(cluster.size)) : 0;
        if (wholeRuns && owner[k] != cluster.rank)
            continue;
        mine.push_back(PlayRun(options, runs[k], wholeRuns ? alone : cluster));
        if (!wholeRuns)
        {
            runs[k].rows = mine.back();
            PrintRunLine(options, game, runs[k]);
        }
    }
    if (!wholeRuns)
        return;
    std::vector<std::vector<GenerationRecord>> rows = GatherRuns(cluster, mine, owner, options.generations);
    for (size_t k = 0; k < rows.size(); ++k)
    {
        runs[k].rows = std::move(rows[k]);
        PrintRunLine(options, game, runs[k]);
    }
}

// Writes every run's CSV, the summary and the plot (those asked for). Returns 0, or
// kExitFailure once any could not be written (each fault said on standard error).
int WriteSweepFiles(const EvolveOptions& options, const GameEntry& game, std::span<const SeedRun> runs,
                    OutputFile& summaryFile, OutputFile& plotFile)
{
    OutputFaults faults;
    if (!options.csvPath.empty())
    {
        for (const SeedRun& run : runs)
        {
            OutputFile file;
            if (const std::string error = file.Open(RunCsvPath(options, run)); !error.empty())
            {
                faults.Report("--csv: " + error);
                continue;
            }
            WriteCsv(file.stream, run.rows);
            faults.Report(CommitOutput(file, "--csv"));
        }
        WriteSweepSummary(summaryFile.stream, runs, game, Comparing(options));
        faults.Report(CommitOutput(summaryFile, "--csv"));
    }
    if (plotFile.stream != nullptr)
    {
        std::string seeds;
        for (size_t k = 0; k < options.seeds.size() && k < 12; ++k)
            seeds += (k == 0 ? "" : ",") + std::to_string(options.seeds[k]);
        if (options.seeds.size() > 12)
            seeds += ",...";
        const std::string caption = std::string(game.comboText) + " - population " +
                                    std::to_string(options.settings.population) + ", seeds " + seeds;
        faults.Report(WritePlotFile(DrawSweepPlot(runs, caption), plotFile));
    }
    return faults.status;
}
} // namespace

std::string SeedCsvPath(const std::string& csvPath, uint32_t seed)
{
    return TaggedPath(csvPath, "-seed" + std::to_string(seed));
}

std::string CompareCsvPath(const std::string& csvPath, int algorithm, uint32_t seed)
{
    return TaggedPath(csvPath, "-" + AlgorithmOptionName(algorithm) + "-seed" + std::to_string(seed));
}

std::string SummaryCsvPath(const std::string& csvPath)
{
    return TaggedPath(csvPath, "-summary");
}

int RunSweep(const EvolveOptions& options, const Cluster& cluster)
{
    const GameEntry& game = *FindGame(options.settings.gameIndex);
    std::vector<SeedRun> runs = PlannedRuns(options);
    OutputFile summaryFile;
    OutputFile plotFile;
    RemoveOutputFilesOnInterrupt();
    if (const int status = OpenSweepOutputs(options, runs, cluster, summaryFile, plotFile); status != 0)
        return status;
    if (const int status = AgreeToStart(cluster, "", 0, RunFingerprint(options)); status != 0)
        return status;

    if (Comparing(options))
    {
        std::string names;
        for (const int algorithm : options.compare)
            names += (names.empty() ? "" : ",") + AlgorithmOptionName(algorithm);
        std::printf("# comparison of %s over %zu seeds and %d generations of %s\n", names.c_str(),
                    options.seeds.size(), options.generations, game.comboText);
    }
    else
        std::printf("# sweep of %zu seeds over %d generations of %s\n", options.seeds.size(), options.generations,
                    game.comboText);
    std::fflush(stdout);

    PlayRuns(options, game, runs, cluster);
    if (cluster.rank != 0)
        return 0;
    const EvolveOptions single = RunOptions(options, runs.front());
    std::printf("# each %s alone, %sseed %u for one: %s\n", Comparing(options) ? "run" : "seed",
                Comparing(options) ? (AlgorithmOptionName(single.settings.algorithm) + " ").c_str() : "", single.seed,
                RepeatCommand(single).c_str());
    return WriteSweepFiles(options, game, runs, summaryFile, plotFile);
}
