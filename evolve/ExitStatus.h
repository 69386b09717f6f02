#pragma once

#include <string>

#include "evolve/Cluster.h"
#include "session/OutputFile.h"

// evolve's exit statuses, shared by a single run, a sweep and the clip commands; 0 is success.
constexpr int kExitFailure = 1;  // the run or an output file failed
constexpr int kExitBadInput = 2; // bad options or an output path that cannot be written

// A fault of the run's output (a file that cannot be opened or written): under mpirun the whole
// job stops with status, the message said once; a process alone writes "evolve: message" to
// standard error and returns status for its caller to exit with.
int OutputFault(const Cluster& cluster, const std::string& message, int status);

// The faults of a run's output files once its generations are done: each said on standard error
// as "evolve: fault", and the run's status kExitFailure once there was any.
struct OutputFaults
{
    int status = 0; // 0, or kExitFailure after a fault

    // fault: one line, or "" for none.
    void Report(const std::string& fault);
};

// Commits file (OutputFile::Commit). Returns "", or the fault as "option: why".
std::string CommitOutput(OutputFile& file, const std::string& option);
