#include "evolve/Cluster.h"

#include <cstdio>
#include <cstdlib>

#include <mpi.h>

namespace
{
// What the breeding step reads of an organism's evaluation; all that travels between processes.
// Sent as bytes: the processes of a job run the same build on the same kind of machine.
struct OrganismResult
{
    float fitness = 0.0f;
    uint32_t steps = 0;
    uint32_t running = 0;
};

// Organisms rank, rank + size, ... below count: how many there are.
int ShareCount(int count, int rank, int size)
{
    return rank < count ? (count - rank + size - 1) / size : 0;
}

// The launchers' own variables: Open MPI's mpirun, PMIx, and the PMI of MPICH and Slurm.
bool LaunchedByMpi()
{
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_SIZE"})
        if (std::getenv(name) != nullptr)
            return true;
    return false;
}
} // namespace

Cluster StartCluster(int& argc, char**& argv)
{
    Cluster cluster;
    if (!LaunchedByMpi())
        return cluster;
    // Worker threads play episodes but only the main thread calls MPI.
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &cluster.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &cluster.size);
    cluster.started = true;
    return cluster;
}

void StopCluster(Cluster& cluster)
{
    if (cluster.started)
        MPI_Finalize();
    cluster.started = false;
}

void AbortCluster(const Cluster& cluster, const std::string& message, int status)
{
    if (cluster.size > 1)
        std::fprintf(stderr, "evolve (process %d of %d): %s\n", cluster.rank, cluster.size, message.c_str());
    else
        std::fprintf(stderr, "evolve: %s\n", message.c_str());
    std::fflush(stderr);
    if (cluster.started)
        MPI_Abort(MPI_COMM_WORLD, status);
    std::exit(status);
}

uint32_t FirstProcessValue(const Cluster& cluster, uint32_t value)
{
    if (cluster.size > 1)
        MPI_Bcast(&value, 1, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    return value;
}

int AgreeToStart(const Cluster& cluster, const std::string& fault, int status, const std::string& fingerprint)
{
    const bool ready = fault.empty() && status == 0;
    if (cluster.size == 1)
    {
        if (!fault.empty())
            std::fprintf(stderr, "evolve: %s\n", fault.c_str());
        return ready ? 0 : status;
    }
    // Process 0's fingerprint, for every process to compare its own with.
    uint64_t mine = 14695981039346656037ull; // FNV-1a
    for (const unsigned char c : fingerprint)
        mine = (mine ^ c) * 1099511628211ull;
    uint64_t first = mine;
    MPI_Bcast(&first, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    std::string myFault = fault;
    int myStatus = status;
    if (ready && mine != first)
    {
        myFault = "its options or run file differ from process 0's; every process must be given the same";
        myStatus = 2;
    }
    else if (!ready && myStatus == 0)
        myStatus = 2; // a fault says the process cannot start, whatever status came with it
    // The first process that cannot start, or size when every one can.
    const int candidate = myFault.empty() && myStatus == 0 ? cluster.size : cluster.rank;
    int failed = cluster.size;
    MPI_Allreduce(&candidate, &failed, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (failed == cluster.size)
        return 0;
    int told[2] = {myStatus, static_cast<int>(myFault.size())};
    MPI_Bcast(told, 2, MPI_INT, failed, MPI_COMM_WORLD);
    std::string text = cluster.rank == failed ? myFault : std::string(static_cast<size_t>(told[1]), '\0');
    MPI_Bcast(text.data(), told[1], MPI_CHAR, failed, MPI_COMM_WORLD);
    if (cluster.rank == 0)
    {
        std::fprintf(stderr, "evolve (process %d of %d): %s\n", failed, cluster.size,
                     text.empty() ? "stopped before the first generation" : text.c_str());
        std::fflush(stderr);
    }
    return told[0];
}

void ShareEpisodes(const Cluster& cluster, EvolutionSession& session)
{
    session.evolver.evaluationStride = static_cast<uint32_t>(cluster.size);
    session.evolver.evaluationOffset = static_cast<uint32_t>(cluster.rank);
}

ExchangeReport ExchangeResults(const Cluster& cluster, EvolutionSession& session, double busySeconds)
{
    ExchangeReport report;
    if (cluster.size == 1)
    {
        report.busySeconds.assign(1, busySeconds);
        return report;
    }
    NetworkEvolver& evolver = session.evolver;
    const int count = static_cast<int>(evolver.generationSize);
    const int size = cluster.size;

    // The same design as every generation's: the population and the next breeding step are
    // already identical on every process, so these few numbers per organism are all that is
    // missing. Elites whose fitness is kept were not played anywhere; they travel anyway and
    // arrive unchanged.
    std::vector<OrganismResult> mine;
    mine.reserve(static_cast<size_t>(ShareCount(count, cluster.rank, size)));
    for (int i = cluster.rank; i < count; i += size)
    {
        const Organism& organism = evolver.organisms[i];
        mine.push_back({organism.fitness, organism.steps, organism.running ? 1u : 0u});
    }
    std::vector<int> byteCounts(static_cast<size_t>(size));
    std::vector<int> byteOffsets(static_cast<size_t>(size));
    int offset = 0;
    for (int r = 0; r < size; ++r)
    {
        byteCounts[r] = ShareCount(count, r, size) * static_cast<int>(sizeof(OrganismResult));
        byteOffsets[r] = offset;
        offset += byteCounts[r];
    }
    std::vector<OrganismResult> all(static_cast<size_t>(count));
    MPI_Allgatherv(mine.data(), static_cast<int>(mine.size() * sizeof(OrganismResult)), MPI_BYTE, all.data(),
                   byteCounts.data(), byteOffsets.data(), MPI_BYTE, MPI_COMM_WORLD);
    // all holds process 0's share, then process 1's, ...: back to organism order.
    size_t next = 0;
    for (int r = 0; r < size; ++r)
    {
        for (int i = r; i < count; i += size)
        {
            Organism& organism = evolver.organisms[i];
            const OrganismResult& result = all[next++];
            organism.fitness = result.fitness;
            organism.steps = result.steps;
            organism.running = result.running != 0;
        }
    }

    const uint64_t mySteps = session.episodeSteps.load();
    uint64_t totalSteps = 0;
    MPI_Allreduce(&mySteps, &totalSteps, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    session.episodeSteps.store(totalSteps);

    if (cluster.rank == 0)
        report.busySeconds.resize(static_cast<size_t>(size));
    MPI_Gather(&busySeconds, 1, MPI_DOUBLE, report.busySeconds.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);

    report.bytesSent = mine.size() * sizeof(OrganismResult) * static_cast<uint64_t>(size - 1) + sizeof(mySteps) +
                       (cluster.rank == 0 ? 0 : sizeof(busySeconds));
    return report;
}

std::string FormatBusyLine(const ExchangeReport& report)
{
    std::string line = "# busy:";
    char text[64];
    for (size_t r = 0; r < report.busySeconds.size(); ++r)
    {
        std::snprintf(text, sizeof text, "%s process %zu %.3f s", r == 0 ? "" : ",", r, report.busySeconds[r]);
        line += text;
    }
    return line + "; " + std::to_string(report.bytesSent) + " bytes sent";
}

std::vector<std::vector<GenerationRecord>> GatherRuns(const Cluster& cluster,
                                                   const std::vector<std::vector<GenerationRecord>>& runs,
                                                   std::span<const int> owner, int generations)
{
    if (cluster.size == 1)
        return runs;
    const int runBytes = generations * static_cast<int>(sizeof(GenerationRecord));
    std::vector<GenerationRecord> mine;
    for (const std::vector<GenerationRecord>& rows : runs)
        mine.insert(mine.end(), rows.begin(), rows.end());

    std::vector<int> byteCounts(static_cast<size_t>(cluster.size), 0);
    for (const int process : owner)
        byteCounts[static_cast<size_t>(process)] += runBytes;
    std::vector<int> byteOffsets(static_cast<size_t>(cluster.size), 0);
    for (int r = 1; r < cluster.size; ++r)
        byteOffsets[r] = byteOffsets[r - 1] + byteCounts[r - 1];
    std::vector<GenerationRecord> all(cluster.rank == 0 ? owner.size() * static_cast<size_t>(generations) : 0);
    MPI_Gatherv(mine.data(), static_cast<int>(mine.size() * sizeof(GenerationRecord)), MPI_BYTE, all.data(),
                byteCounts.data(), byteOffsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD);
    if (cluster.rank != 0)
        return {};

    // all holds process 0's runs in run order, then process 1's, ...
    std::vector<std::vector<GenerationRecord>> gathered(owner.size());
    size_t next = 0;
    for (int r = 0; r < cluster.size; ++r)
    {
        for (size_t run = 0; run < owner.size(); ++run)
        {
            if (owner[run] != r)
                continue;
            gathered[run].assign(all.begin() + static_cast<std::ptrdiff_t>(next),
                                 all.begin() + static_cast<std::ptrdiff_t>(next + static_cast<size_t>(generations)));
            next += static_cast<size_t>(generations);
        }
    }
    return gathered;
}
