#include "evolve/ExitStatus.h"

#include <cstdio>

int OutputFault(const Cluster& cluster, const std::string& message, int status)
{
    // Only the first process writes files; one that cannot must not leave the others running.
    if (cluster.size > 1)
        AbortCluster(cluster, message, status);
    std::fprintf(stderr, "evolve: %s\n", message.c_str());
    return status;
}

void OutputFaults::Report(const std::string& fault)
{
    if (fault.empty())
        return;
    std::fprintf(stderr, "evolve: %s\n", fault.c_str());
    status = kExitFailure;
}

std::string CommitOutput(OutputFile& file, const std::string& option)
{
    const std::string error = file.Commit();
    return error.empty() ? error : option + ": " + error;
}
