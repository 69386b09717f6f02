#include "evolve/Sweep.h"

#include <algorithm>
#include <cmath>

#include "evolve/ExitStatus.h"
#include "evolve/HeadlessRun.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/OutputFile.h"

namespace
{
// One seed's generations, its episodes shared between cluster's processes (a job of one
// process plays them all).
std::vector<GenerationRecord> RunSeed(const EvolveOptions& options, uint32_t seed, const Cluster& cluster)
{
    EvolutionSession session(seed);
    BuildSession(session, options);
    ShareEpisodes(cluster, session);
    std::vector<GenerationRecord> rows;
    rows.reserve(static_cast<size_t>(options.generations));
    session.game->SetEvolving(true);
    for (int generation = 0; generation < options.generations; ++generation)
        rows.push_back(RunNextGeneration(session, {}, [&](double seconds) { ExchangeResults(cluster, session, seconds); }));
    session.game->SetEvolving(false);
    return rows;
}

// Median of values (sorted in place): the mean of the middle two for an even count.
float Median(std::vector<float>& values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5f * (values[middle - 1] + values[middle]);
}

std::string Commit(OutputFile& file, const std::string& option)
{
    const std::string error = file.Commit();
    return error.empty() ? error : option + ": " + error;
}
} // namespace

std::string SeedCsvPath(const std::string& csvPath, uint32_t seed)
{
    const size_t slash = csvPath.find_last_of('/');
    const size_t dot = csvPath.find_last_of('.');
    const std::string tag = "-seed" + std::to_string(seed);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 || dot == 0)
        return csvPath + tag;
    return csvPath.substr(0, dot) + tag + csvPath.substr(dot);
}

std::string SummaryCsvPath(const std::string& csvPath)
{
    const std::string seeded = SeedCsvPath(csvPath, 0);
    const size_t tag = seeded.rfind("-seed0");
    return seeded.substr(0, tag) + "-summary" + seeded.substr(tag + 6);
}

bool WriteSweepSummary(std::FILE* stream, std::span<const SeedRun> runs)
{
    std::fputs("seed,best_fitness,best_generation,last_average,last_maximum,last_minimum\n", stream);
    for (const SeedRun& run : runs)
    {
        if (run.rows.empty())
            continue;
        const GenerationRecord& best = BestRecord(run.rows);
        const GenerationRecord& last = run.rows.back();
        std::fprintf(stream, "%u,%.9g,%u,%.9g,%.9g,%.9g\n", run.seed, static_cast<double>(best.maximum),
                     best.generation, static_cast<double>(last.average), static_cast<double>(last.maximum),
                     static_cast<double>(last.minimum));
    }
    return std::ferror(stream) == 0;
}

FitnessPicture DrawSweepPlot(std::span<const SeedRun> runs, const std::string& caption)
{
    const size_t count = runs.empty() ? 0 : runs.front().rows.size();
    std::vector<float> median(count), lowest(count), highest(count), column;
    double yMin = 0.0;
    double yMax = 1.0;
    for (size_t g = 0; g < count; ++g)
    {
        column.clear();
        for (const SeedRun& run : runs)
            if (std::isfinite(run.rows[g].maximum))
                column.push_back(run.rows[g].maximum);
        if (column.empty())
        {
            median[g] = lowest[g] = highest[g] = NAN;
            continue;
        }
        median[g] = Median(column);
        lowest[g] = column.front();
        highest[g] = column.back();
        yMin = std::min(yMin, static_cast<double>(lowest[g]));
        yMax = std::max(yMax, static_cast<double>(highest[g]));
    }
    const double first = count == 0 ? 1.0 : runs.front().rows.front().generation;
    const std::string label = "Median best of " + std::to_string(runs.size()) + " seeds (band: lowest to highest)";
    const Chart::Series series[] = {{label, median.data(), static_cast<int>(count), first, 1.0}};
    const Chart::Band bands[] = {{lowest.data(), highest.data(), static_cast<int>(count), first, 1.0, 0}};

    Chart::Plot plot;
    plot.title = "Best Fitness Across Seeds";
    plot.caption = caption;
    plot.xLabel = "Generation";
    plot.yLabel = "Fitness";
    plot.limitsGiven = true;
    plot.limits.xMin = first;
    plot.limits.xMax = count == 0 ? first : runs.front().rows.back().generation;
    // A tenth of the span of room above and below, as the single run's plot leaves.
    const double margin = 0.1 * (yMax - yMin);
    plot.limits.yMin = yMin - (yMin < 0.0 ? margin : 0.0);
    plot.limits.yMax = yMax + margin;
    plot.wholeXTicks = true;
    plot.series = series;
    plot.bands = bands;

    FitnessPicture result{Chart::CairoPicture(kPlotWidth, kPlotHeight, kPlotScale), Chart::Layout{}};
    Chart::ComputeLayout(plot, result.picture.Frame(), result.picture.Measure(), Chart::DarkTheme(), result.layout);
    result.picture.Draw(result.layout);
    return result;
}

int RunSweep(const EvolveOptions& options, const Cluster& cluster)
{
    const GameEntry* game = FindGame(options.settings.gameIndex);
    const bool writer = cluster.rank == 0;
    const auto outputFault = [&cluster](const std::string& message) { return OutputFault(cluster, message, kExitBadInput); };
    // The summary and the plot are opened before any run. Each seed's file is opened and
    // discarded too, so that a name that cannot be written (a folder in the way, a read-only
    // file) is found before the first generation rather than after the whole sweep; a sweep
    // of thousands of seeds would run out of descriptors holding them all open.
    OutputFile summaryFile;
    OutputFile plotFile;
    RemoveOutputFilesOnInterrupt();
    if (writer && !options.csvPath.empty())
    {
        if (const std::string error = summaryFile.Open(SummaryCsvPath(options.csvPath)); !error.empty())
            return outputFault("--csv: " + error);
        for (const uint32_t seed : options.seeds)
        {
            OutputFile probe;
            if (const std::string error = probe.Open(SeedCsvPath(options.csvPath, seed)); !error.empty())
                return outputFault("--csv: " + error);
            probe.Discard();
        }
    }
    if (writer && !options.plotPath.empty())
        if (const std::string error = plotFile.Open(options.plotPath); !error.empty())
            return outputFault("--plot: " + error);

    std::printf("# sweep of %zu seeds over %d generations of %s\n", options.seeds.size(), options.generations,
                game->comboText);
    std::fflush(stdout);

    // Whole runs to processes when every process gets one; otherwise every process plays a share
    // of every run.
    const bool wholeRuns = cluster.size > 1 && options.seeds.size() >= static_cast<size_t>(cluster.size);
    const Cluster alone;
    std::vector<int> owner(options.seeds.size(), 0);
    std::vector<std::vector<GenerationRecord>> mine;
    for (size_t k = 0; k < options.seeds.size(); ++k)
    {
        owner[k] = wholeRuns ? static_cast<int>(k % static_cast<size_t>(cluster.size)) : 0;
        if (wholeRuns && owner[k] != cluster.rank)
            continue;
        mine.push_back(RunSeed(options, options.seeds[k], wholeRuns ? alone : cluster));
        if (!wholeRuns)
        {
            const GenerationRecord& best = BestRecord(mine.back());
            std::printf("# seed %u: best fitness %.9g in generation %u\n", options.seeds[k],
                        static_cast<double>(best.maximum), best.generation);
            std::fflush(stdout);
        }
    }
    std::vector<std::vector<GenerationRecord>> rows = wholeRuns ? GatherRuns(cluster, mine, owner, options.generations)
                                                             : std::move(mine);
    if (!writer)
        return 0;

    std::vector<SeedRun> runs(options.seeds.size());
    for (size_t k = 0; k < runs.size(); ++k)
    {
        runs[k].seed = options.seeds[k];
        runs[k].rows = std::move(rows[k]);
        if (wholeRuns)
        {
            const GenerationRecord& best = BestRecord(runs[k].rows);
            std::printf("# seed %u: best fitness %.9g in generation %u\n", runs[k].seed,
                        static_cast<double>(best.maximum), best.generation);
        }
    }
    EvolveOptions single = options;
    single.seed = runs.front().seed;
    std::printf("# each seed alone, seed %u for one: %s\n", single.seed, RepeatCommand(single).c_str());

    int status = 0;
    const auto report = [&status](const std::string& error) {
        if (error.empty())
            return;
        std::fprintf(stderr, "evolve: %s\n", error.c_str());
        status = kExitFailure;
    };
    if (!options.csvPath.empty())
    {
        for (const SeedRun& run : runs)
        {
            OutputFile file;
            std::string error = file.Open(SeedCsvPath(options.csvPath, run.seed));
            if (error.empty())
            {
                WriteCsv(file.stream, run.rows);
                error = file.Commit();
            }
            report(error.empty() ? error : "--csv: " + error);
        }
        WriteSweepSummary(summaryFile.stream, runs);
        report(Commit(summaryFile, "--csv"));
    }
    if (plotFile.stream != nullptr)
    {
        std::string seeds;
        for (size_t k = 0; k < runs.size() && k < 12; ++k)
            seeds += (k == 0 ? "" : ",") + std::to_string(runs[k].seed);
        if (runs.size() > 12)
            seeds += ",...";
        const std::string caption = std::string(game->comboText) + " - population " +
                                    std::to_string(options.settings.population) + ", seeds " + seeds;
        const std::string error = WritePng(DrawSweepPlot(runs, caption), plotFile.stream);
        report(error.empty() ? Commit(plotFile, "--plot") : "--plot: cannot encode the image: " + error);
    }
    return status;
}
