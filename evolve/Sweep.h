#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "evolve/Cluster.h"
#include "evolve/EvolveOptions.h"
#include "evolve/FitnessPlot.h"
#include "evolve/GenerationTable.h"

// A sweep: the same settings run once for each seed of --seeds, to see how much a result owes
// to its seed. Each seed's run is the run that `evolve --seed N` with the same settings makes,
// row for row. With --csv FILE.csv it leaves FILE-seedN.csv per seed and FILE-summary.csv; with
// --plot one picture of every generation's best fitness across the seeds.
//
// Under mpirun, with at least as many seeds as processes, whole runs go to processes (seed k to
// process k % size): nothing travels until the end, when process 0 gathers every run's rows.
// With fewer seeds, the seeds run one after another, each with its episodes shared between all
// processes as a single run's are.

// One seed's run: its rows, one per generation.
struct SeedRun
{
    uint32_t seed = 0;
    std::vector<GenerationRecord> rows;
};

// Runs options.seeds and writes what options ask for (process 0 only). Returns the exit status.
// Throws what a run throws.
int RunSweep(const EvolveOptions& options, const Cluster& cluster);

// "runs.csv" and seed 7 give "runs-seed7.csv"; a path with no extension gets the seed at its
// end.
std::string SeedCsvPath(const std::string& csvPath, uint32_t seed);
// "runs.csv" gives "runs-summary.csv".
std::string SummaryCsvPath(const std::string& csvPath);

// The summary: a header line, then one line per run: its seed, its best fitness and the first
// generation that reached it, and the last generation's average, maximum and minimum. Fitness
// with 9 significant digits like the runs' own CSVs. False on a write error.
bool WriteSweepSummary(std::FILE* stream, std::span<const SeedRun> runs);

// Every generation's best fitness across the runs: the median as a line over a band from the
// lowest to the highest. The runs have the same generations.
FitnessPicture DrawSweepPlot(std::span<const SeedRun> runs, const std::string& caption);
