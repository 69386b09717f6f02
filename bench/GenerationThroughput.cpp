#include <chrono>
#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "evolve/EvolveOptions.h"
#include "evolve/HeadlessRun.h"

// Whole generations of each game with the workbench's default settings (population 1000,
// "Max time" 60, the game's default network, constant seed), episodes spread over one worker
// thread per core, as `evolve` runs them. Each benchmark plays the first five generations of
// one run with seed 1, so every machine does the same work. Reported: organism-steps per
// second and seconds per generation (breeding included).

namespace
{
constexpr int kGenerations = 5;

void GenerationThroughput(benchmark::State& state, int gameIndex)
{
    EvolveOptions options;
    options.gameIndex = gameIndex;
    options.seed = 1;
    options.seedGiven = true;
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    session.game->SetEvolving(true);

    uint64_t steps = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const GenerationRow row = RunNextGeneration(session, {});
        steps += row.organismSteps;
        seconds += row.seconds;
        benchmark::DoNotOptimize(row.maximum);
    }
    session.game->SetEvolving(false);

    state.counters["threads"] = options.threads;
    state.counters["steps_per_second"] = seconds > 0.0 ? static_cast<double>(steps) / seconds : 0.0;
    state.counters["seconds_per_generation"] = seconds / static_cast<double>(state.iterations());
}

const bool kRegistered = [] {
    for (const GameEntry& game : GameTable())
    {
        benchmark::RegisterBenchmark((std::string("GenerationThroughput/") + game.comboText).c_str(),
                                     GenerationThroughput, game.index)
            ->Iterations(kGenerations)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
