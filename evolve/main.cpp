// evolve: runs generations of one game with no window, prints a line per generation and
// optionally writes the table as CSV and the fitness plot as a PNG image.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "evolve/Clips.h"
#include "evolve/Cluster.h"
#include "evolve/EvolveOptions.h"
#include "evolve/ExitStatus.h"
#include "evolve/FitnessPlot.h"
#include "evolve/GenerationTable.h"
#include "evolve/HeadlessRun.h"
#include "session/OutputFile.h"
#include "evolve/ProgressLine.h"
#include "evolve/Sweep.h"
#include "evolve/SavedRuns.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/StrategyBridge.h"
#include "session/TrackFile.h"
#include "version/ProgramVersion.h"

namespace
{
int standardOutputError = 0; // errno of the first flush of standard output that failed, 0 when none

// Lines go out as they are made, so that a script reading the table sees each generation at once.
void FlushStandardOutput()
{
    // A write that failed inside a long fputs leaves nothing for fflush to fail on: the
    // stream's error flag is what remembers it.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && standardOutputError == 0)
        standardOutputError = errno != 0 ? errno : EIO;
}

// A fault found before the first generation. Under mpirun every process goes through the same
// gate, so the job ends everywhere, the fault said once, wherever it was found.
int BadInput(const Cluster& cluster, const std::string& message)
{
    return AgreeToStart(cluster, message, kExitBadInput);
}

// The memory the two populations' networks take (the generation and its children: weights and
// work buffers), which is nearly all a run needs; in megabytes.
double NetworkMegabytes(const EvolutionSession& session, const std::vector<int>& hidden, int population)
{
    const uint64_t weights =
        NeuralNetwork::WeightCountOf(session.game->GetInputCount(), hidden, session.game->GetOutputCount());
    uint64_t widest = static_cast<uint64_t>(session.game->GetOutputCount());
    for (const int width : hidden)
        widest = std::max(widest, static_cast<uint64_t>(width));
    return 2.0 * population * static_cast<double>(weights + 2 * widest) * sizeof(float) / 1e6;
}

// Opens the CSV and plot files and tries the paths of the files saved later, on the first
// process only, so that a path that cannot be written refuses the run before any generation.
// Returns 0 or kExitBadInput (the fault said, and under mpirun the job stopped).
int OpenRunOutputs(const EvolveOptions& options, const Cluster& cluster, OutputFile& csvFile, OutputFile& plotFile)
{
    const auto outputFault = [&cluster](const std::string& message) { return BadInput(cluster, message); };
    if (!options.csvPath.empty() && cluster.rank == 0)
        if (const std::string error = csvFile.Open(options.csvPath); !error.empty())
            return outputFault("--csv: " + error);
    if (!options.plotPath.empty() && cluster.rank == 0)
        if (const std::string error = plotFile.Open(options.plotPath); !error.empty())
            return outputFault("--plot: " + error);
    if (!options.savePath.empty() && cluster.rank == 0)
        if (const std::string error = CheckWritable(options.savePath); !error.empty())
            return outputFault("--save: " + error);
    if (!options.saveBestPath.empty() && cluster.rank == 0)
        if (const std::string error = CheckWritable(options.saveBestPath); !error.empty())
            return outputFault("--save-best: " + error);
    if (!options.recordBestFolder.empty() && cluster.rank == 0)
        if (const std::string error = PrepareBestClipFolder(options.recordBestFolder); !error.empty())
            return outputFault("--record-best: " + error);
    return 0;
}

// The files a run leaves once its generations have run: the best organism, this run's CSV rows
// (runGenerations, the last of history) and the plot of the whole history. Returns 0, or
// kExitFailure once any of them could not be written (each fault said on standard error).
int WriteRunFiles(const EvolveOptions& options, const Cluster& cluster, const EvolutionSession& session,
                  std::span<const GenerationRecord> history, size_t runGenerations, OutputFile& csvFile,
                  OutputFile& plotFile, const std::string& caption)
{
    OutputFaults faults;
    if (!options.saveBestPath.empty() && cluster.rank == 0)
        if (const std::string error = SaveOrganismFile(options.saveBestPath, CaptureBestOrganism(session));
            !error.empty())
            faults.Report("--save-best: " + error);
    if (csvFile.stream != nullptr)
    {
        WriteCsv(csvFile.stream, history.last(runGenerations));
        faults.Report(CommitOutput(csvFile, "--csv"));
    }
    if (plotFile.stream != nullptr)
        faults.Report(WritePlotFile(DrawFitnessPlot(history, caption), plotFile));
    return faults.status;
}

// Reads the files a run starts from, a bad one refusing the run before any output is made: the
// run file to resume (into resumed, and options then describe it) and the racer track.
// Returns "" or the fault.
std::string LoadRunInputs(EvolveOptions& options, RunSnapshot& resumed, TrackShape& track)
{
    if (!options.resumePath.empty())
        if (std::string error = LoadResumedRun(options, resumed); !error.empty())
            return error;
    if (!options.trackPath.empty())
    {
        if (const std::string error = LoadTrackFile(options.trackPath, track); !error.empty())
            return "--track: " + error;
        const GameEntry* racer = FindGame("Racer");
        if (racer == nullptr || options.settings.gameIndex != racer->index)
            return "--track needs --game Racer";
    }
    if (FindGame(options.settings.gameIndex) == nullptr)
        return "--game is required: the default game is not built in (see --help)";
    return "";
}

// Builds the run's session, new or resumed. The children's networks are allocated at the first
// breeding, so their room is tried here too: a run that cannot hold both populations (and a
// strategy's state) is refused before it starts, not halfway. Returns 0 or kExitBadInput (said).
int BuildRunSession(EvolutionSession& session, const Cluster& cluster, const EvolveOptions& options,
                    const RunSnapshot& resumed, const TrackShape& track)
{
    const auto refuse = [&] {
        // A strategy's state is made with the population and counts too.
        const bool strategy = static_cast<Algorithm>(options.settings.algorithm) != Algorithm::GA;
        char text[224];
        std::snprintf(text, sizeof text,
                      "the population's networks need about %.0f MB%s, more than can be allocated; lower --population or --hidden",
                      NetworkMegabytes(session, options.settings.hiddenLayerSizes.empty() ? session.settings.hiddenLayerSizes
                                                                                 : options.settings.hiddenLayerSizes,
                                       options.settings.population),
                      strategy ? " with the optimizer's state besides" : "");
        return BadInput(cluster, text);
    };
    try
    {
        if (!options.resumePath.empty())
            ResumeSession(session, resumed, options);
        else
            BuildSession(session, options, options.trackPath.empty() ? nullptr : &track);
    }
    catch (const std::bad_alloc&)
    {
        return refuse();
    }
    const double childMegabytes = NetworkMegabytes(session, session.settings.hiddenLayerSizes, session.settings.population) / 2.0;
    if (std::unique_ptr<char[]> room(new (std::nothrow) char[static_cast<size_t>(childMegabytes * 1e6)]); !room)
        return refuse();
    return 0;
}

// The lines above the table: the seed and how to repeat (or what was resumed), the network and
// its memory, and the table's header.
void PrintRunHeader(const EvolveOptions& options, const EvolutionSession& session, const RunSnapshot& resumed)
{
    if (!options.resumePath.empty())
        std::printf("# seed %u; resumed from %s after generation %u\n", options.seed, options.resumePath.c_str(),
                    resumed.generation);
    else
        std::printf("# seed %u; repeat with: %s\n", options.seed, RepeatCommand(options).c_str());
    char optimizer[48] = "";
    if (session.optimizer != nullptr)
        std::snprintf(optimizer, sizeof optimizer, ", the optimizer %.1f MB",
                      static_cast<double>(session.optimizer->MemoryBytes()) / 1e6);
    std::printf("# %s: %d inputs, hidden %s, %d outputs, %d steps per episode; networks need %.1f MB%s\n",
                FindGame(options.settings.gameIndex)->comboText, session.game->GetInputCount(),
                LayerListText(session.settings.hiddenLayerSizes).c_str(), session.game->GetOutputCount(),
                session.maxSteps, NetworkMegabytes(session, session.settings.hiddenLayerSizes, session.settings.population),
                optimizer);
    std::printf("%s\n", FormatTableHeader(options.settings.testEpisodes > 0, session.optimizer != nullptr).c_str());
    FlushStandardOutput();
}

// What a single run does after each generation: the table's line, the run file and the clip.
AfterGeneration AfterEachGeneration(const EvolveOptions& options, const Cluster& cluster,
                                    const EvolutionSession& session, const std::vector<GenerationRecord>& history)
{
    return [&options = options, &cluster = cluster, &session = session, &history = history](
               const GenerationRecord& row, const ExchangeReport& exchange) {
        // A generation that went non-finite cannot be continued: saving it would replace the last
        // good run file with one that is refused. Every process holds the same population, so
        // all of them stop here; the first says why.
        if (const std::string fault = UnsoundGeneration(session, history); !fault.empty())
        {
            if (cluster.rank == 0)
                std::fprintf(stderr, "evolve: generation %u is not finite (%s); the run stops before saving it\n",
                             row.generation, fault.c_str());
            return kExitFailure;
        }
        std::printf("%s\n", FormatTableRow(row, options.settings.testEpisodes > 0, session.optimizer != nullptr).c_str());
        if (options.verbose)
            std::printf("%s\n", FormatBusyLine(exchange).c_str());
        FlushStandardOutput();
        // Every process holds the whole evaluated population after the exchange: the first one's
        // file is the run's.
        if (!options.savePath.empty() && cluster.rank == 0)
            if (const std::string error = SaveRunFile(options.savePath, CaptureRun(session, history)); !error.empty())
                return OutputFault(cluster, "--save: " + error, kExitFailure);
        // The clip replays the best organism on a game of its own: the run is not touched.
        const uint32_t runGeneration = static_cast<uint32_t>(history.size());
        if (!options.recordBestFolder.empty() && cluster.rank == 0 && runGeneration % options.recordEvery == 0)
            if (const std::string error = RecordBestClip(session, options, runGeneration); !error.empty())
                return OutputFault(cluster, "--record-best: " + error, kExitFailure);
        return 0;
    };
}

// clockSeed: the seed of a run given none, the same on every process.
int Run(EvolveOptions options, const Cluster& cluster, uint32_t clockSeed)
{
    RunSnapshot resumed;
    TrackShape track;
    if (const std::string error = LoadRunInputs(options, resumed, track); !error.empty())
        return BadInput(cluster, error);
    if (!options.seedGiven)
    {
        // The workbench's start-up seed; 0 would make the evolver draw its own.
        options.seed = clockSeed;
        if (options.seed == 0)
            options.seed = 1;
    }
    if (!options.seeds.empty())
        return RunSweep(options, cluster);

    // Output paths are checked, and their folders made, before any generation runs.
    OutputFile csvFile;
    OutputFile plotFile;
    RemoveOutputFilesOnInterrupt();
    if (const int status = OpenRunOutputs(options, cluster, csvFile, plotFile); status != 0)
        return status;
    // Every process reads the run file itself, so a resumed run is the same on all of them.
    EvolutionSession session(options.seed);
    if (const int status = BuildRunSession(session, cluster, options, resumed, track); status != 0)
        return status;
    // Every process has read its files and holds the same run: only then does any generation start.
    if (const int status = AgreeToStart(cluster, "", 0,
                                        RunFingerprint(options) + " after " + std::to_string(resumed.history.size()));
        status != 0)
        return status;
    ShareEpisodes(cluster, session);
    options.settings.hiddenLayerSizes = session.settings.hiddenLayerSizes;
    PrintRunHeader(options, session, resumed);

    // mpirun hands the first process a terminal of its own even when its output goes to a file:
    // no bar in a job of several processes.
    ProgressLine progress = cluster.size == 1 ? ProgressLine::ForTerminal() : ProgressLine{};
    // The generations before this run (resumed), then this run's.
    std::vector<GenerationRecord> history = resumed.history;
    if (const int status = RunGenerations(session, cluster, static_cast<uint32_t>(options.generations), history,
                                          &progress, AfterEachGeneration(options, cluster, session, history));
        status != 0)
        return status;

    // The plot and the best line cover the whole run, resumed generations included.
    std::printf("# %s\n", FormatBestLine(history).c_str());
    // Before the files, which may be written to standard output's own file (--csv /dev/stdout).
    FlushStandardOutput();
    return WriteRunFiles(options, cluster, session, history, history.size() - resumed.history.size(), csvFile, plotFile,
                         FindGame(options.settings.gameIndex)->comboText + std::string(" - population ") +
                             std::to_string(options.settings.population) + ", hidden " +
                             LayerListText(options.settings.hiddenLayerSizes) + ", seed " + std::to_string(options.seed));
}

// What standard output's stream could not write is known only once it is flushed and closed:
// `evolve >/dev/full` fails there, and a run whose table is lost has failed.
int CloseStandardOutput(int status)
{
    FlushStandardOutput();
    if (std::fclose(stdout) != 0 && standardOutputError == 0)
        standardOutputError = errno;
    if (standardOutputError == 0)
        return status;
    std::fprintf(stderr, "evolve: cannot write the standard output: %s\n", std::strerror(standardOutputError));
    return status == 0 ? kExitFailure : status;
}

int Main(const std::vector<std::string>& arguments, const Cluster& cluster, uint32_t clockSeed)
{
    const ParsedOptions parsed = ParseEvolveOptions(arguments);
    if (!parsed.error.empty())
        return BadInput(cluster, parsed.error);
    if (parsed.options.showHelp)
    {
        std::fputs(EvolveUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.showVersion)
    {
        std::printf("%s\n", ProgramVersionLine("evolve").c_str());
        return 0;
    }
    try
    {
        if (!parsed.options.playPath.empty() && !parsed.options.videoPath.empty())
            return PlayOrganismClip(parsed.options);
        if (!parsed.options.playPath.empty())
            return PlayOrganismFile(parsed.options.playPath);
        return Run(parsed.options, cluster, clockSeed);
    }
    catch (const std::exception& error)
    {
        if (cluster.size > 1)
            AbortCluster(cluster, error.what(), kExitFailure);
        std::fprintf(stderr, "evolve: %s\n", error.what());
        return kExitFailure;
    }
}
} // namespace

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    Cluster cluster = StartCluster(argc, argv);
    // Only the first process prints the table; the others' failures still reach standard error.
    if (cluster.rank != 0 && std::freopen("/dev/null", "w", stdout) == nullptr)
        AbortCluster(cluster, "cannot silence the standard output of a second process", kExitFailure);
    // Drawn once for the whole job: processes started a second apart would otherwise run
    // different seeds and exchange the fitness of different populations.
    const uint32_t clockSeed = FirstProcessValue(cluster, CalendarSeed());
    const int status = CloseStandardOutput(Main(std::vector<std::string>(argv + 1, argv + argc), cluster, clockSeed));
    StopCluster(cluster);
    return status;
}
