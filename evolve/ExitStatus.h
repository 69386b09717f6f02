#pragma once

#include <string>

#include "evolve/Cluster.h"

// evolve's exit statuses, shared by a single run, a sweep and the clip commands; 0 is success.
constexpr int kExitFailure = 1;  // the run or an output file failed
constexpr int kExitBadInput = 2; // bad options or an output path that cannot be written

// A fault of the run's output (a file that cannot be opened or written): under mpirun the whole
// job stops with status, the message said once; a process alone writes "evolve: message" to
// standard error and returns status for its caller to exit with.
int OutputFault(const Cluster& cluster, const std::string& message, int status);
