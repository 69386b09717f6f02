#pragma once

#include <cstdint>
#include <string>

#include "evolve/Cluster.h"
#include "evolve/EvolveOptions.h"
#include "evolve/SeedRun.h"
#include "evolve/SweepPlot.h"
#include "evolve/SweepSummary.h"

// A sweep: the same settings run once for each seed of --seeds, to see how much a result owes
// to its seed; with --compare, once for each algorithm and seed, algorithm by algorithm. Each
// run is the run that `evolve --seed N` (with `--algorithm A`) and the same settings makes, row
// for row. With --csv FILE.csv it leaves FILE-seedN.csv per run (FILE-A-seedN.csv when
// comparing) and FILE-summary.csv (SweepSummary.h); with --plot one picture of every
// generation's best fitness across the seeds, per algorithm (SweepPlot.h).
//
// Under mpirun, with at least as many runs as processes, whole runs go to processes (run k to
// process k % size): nothing travels until the end, when process 0 gathers every run's rows.
// With fewer runs, the runs go one after another, each with its episodes shared between all
// processes as a single run's are.

// Runs options.seeds (with each of options.compare) and writes what options ask for (process 0
// only). Returns the exit status. Throws what a run throws.
int RunSweep(const EvolveOptions& options, const Cluster& cluster);

// "runs.csv" and seed 7 give "runs-seed7.csv"; a path with no extension gets the seed at its
// end.
std::string SeedCsvPath(const std::string& csvPath, uint32_t seed);
// The same with the algorithm before the seed: "runs-cma-es-seed7.csv".
std::string CompareCsvPath(const std::string& csvPath, int algorithm, uint32_t seed);
// "runs.csv" gives "runs-summary.csv".
std::string SummaryCsvPath(const std::string& csvPath);
