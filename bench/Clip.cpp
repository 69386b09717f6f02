#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "evolve/EvolveOptions.h"
#include "evolve/HeadlessRun.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "video/OrganismClip.h"

// Filming a seeded Racer champion's whole episode (60 s of game time, 3000 steps when it
// survives) at 800x600, 50 frames per second, to .mp4, .webm and .gif: the wall time of one clip,
// and the resident memory after clips of 10, 30 and 60 seconds, which stays flat because frames
// are drawn and encoded one at a time.

namespace
{
OrganismRecord Champion()
{
    EvolveOptions options;
    options.settings.gameIndex = FindGame("Racer")->index;
    options.settings.population = 200;
    options.seed = 3;
    options.threads = 2;
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    for (int generation = 0; generation < 5; ++generation)
        RunNextGeneration(session, [](float, double) {}, [](double) {});
    return CaptureBestOrganism(session);
}

const OrganismRecord& SharedChampion()
{
    static const OrganismRecord champion = Champion();
    return champion;
}

double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void FilmChampion(benchmark::State& state, const char* extension)
{
    OrganismRecord champion = SharedChampion();
    // 10, 30 or 60 seconds of game time.
    champion.settings.maxTime = static_cast<float>(state.range(0));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-clip-" + std::to_string(getpid()) + extension)).string();
    ClipResult result;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
        result = RecordOrganismClip(champion, DefaultClipSettings(), path, nullptr);
    // Every thread's time, the encoder's included: on a machine shared with other work the wall
    // time says little, and this over the cores is what an idle machine would take at best.
    state.counters["cpu_s_all_threads"] = ProcessCpuSeconds() - cpuBefore;
    if (!result.error.empty())
        state.SkipWithError(result.error.c_str());
    state.counters["frames"] = result.frames;
    state.counters["steps"] = result.steps;
    state.counters["MB_file"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["MB_resident"] = ResidentMegabytes();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["MB_peak"] = static_cast<double>(usage.ru_maxrss) / 1e3;
    std::filesystem::remove(path);
}

void BM_FilmMp4(benchmark::State& state)
{
    FilmChampion(state, ".mp4");
}
void BM_FilmWebm(benchmark::State& state)
{
    FilmChampion(state, ".webm");
}
void BM_FilmGif(benchmark::State& state)
{
    FilmChampion(state, ".gif");
}
} // namespace

BENCHMARK(BM_FilmMp4)->Arg(10)->Arg(30)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FilmWebm)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FilmGif)->Arg(10)->Arg(30)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
