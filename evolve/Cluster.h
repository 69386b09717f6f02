#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "evolve/GenerationTable.h"

// The processes of one `mpirun` job: which one this is and how the work is shared between them.
// Nothing else in the program sees MPI. Started without mpirun, the program is a job of one
// process and no MPI call is made at all.
//
// How a generation is shared: every process builds the same session from the same options and
// seed, so every process holds the same evolver and breeds the same next generation from the
// same random engine. Only the episodes are split: process r plays organisms r, r + size, ...
// (interleaved, so that the long episodes of a racer generation, wherever they sit in the
// population, spread over all processes), then the processes exchange what the breeding step
// reads, each organism's fitness, steps and running flag. The weights never travel.
//
// Main thread only: the worker threads that play the episodes make no MPI call.
struct Cluster
{
    int rank = 0;         // this process, 0 to size - 1; process 0 alone prints and writes files
    int size = 1;         // processes in the job; 1 without mpirun
    bool started = false; // MPI was initialised by StartCluster and must be finalised
};

// Joins the job when the program was launched by mpirun (or another MPI launcher), otherwise
// returns a job of one process without touching MPI. Call before anything else in main.
Cluster StartCluster(int& argc, char**& argv);
// Leaves the job; every process must call it on a normal exit.
void StopCluster(Cluster& cluster);
// Stops the whole job after writing "evolve: message" (naming the process when there are
// several) to standard error: a process that fails must not leave the others waiting for it.
[[noreturn]] void AbortCluster(const Cluster& cluster, const std::string& message, int status);

// Process 0's value, on every process (value itself in a job of one): what each process draws
// for itself, like a seed from the clock, must be the first one's or the runs would differ.
// Every process must call it at the same point, before anything that can fail.
uint32_t FirstProcessValue(const Cluster& cluster, uint32_t value);

// The gate before the first generation, on every process: each says whether it can start
// (fault empty and status 0) or why not (a bad option, a run file its host lacks, an output it
// cannot open), and what it is about to run (fingerprint: the options and files that decide
// the generations, which must be the same everywhere). When every process can start and holds
// process 0's fingerprint, returns 0. Otherwise every process returns the status of the first
// process that cannot start, whose fault process 0 alone says on standard error in one line
// naming that process; nothing waits for a process that has already given up. Every process
// must reach it exactly once before any generation, whether it failed or not. In a job of one
// process it only says the fault ("evolve: fault") and returns status.
int AgreeToStart(const Cluster& cluster, const std::string& fault, int status, const std::string& fingerprint = "");

// Gives this process its share of the session's episodes (see above). A job of one process
// plays them all, as before.
void ShareEpisodes(const Cluster& cluster, EvolutionSession& session);

// What one generation's exchange found out, for --verbose.
struct ExchangeReport
{
    std::vector<double> busySeconds; // per process, on process 0 only: breeding and episodes
    uint64_t bytesSent = 0;          // by this process in the generation
};

// After a generation's episodes, on every process: fills in every organism played elsewhere,
// sums the episode steps of all processes into session.episodeSteps and gathers each process's
// busySeconds on process 0. Does nothing in a job of one process.
ExchangeReport ExchangeResults(const Cluster& cluster, EvolutionSession& session, double busySeconds);

// "# busy: process 0 1.234 s, process 1 1.198 s; 12012 bytes sent": the --verbose line of a
// generation, from process 0's report.
std::string FormatBusyLine(const ExchangeReport& report);

// A sweep whose whole runs went to processes: process 0 receives every run's rows. runs holds
// this process's runs' rows in order; owner[k] is the process that ran run k, and every run has
// generations rows. On process 0 returns all runs in order; elsewhere returns nothing.
std::vector<std::vector<GenerationRecord>> GatherRuns(const Cluster& cluster,
                                                   const std::vector<std::vector<GenerationRecord>>& runs,
                                                   std::span<const int> owner, int generations);
