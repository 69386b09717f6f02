#include <chrono>
#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "session/EvolutionSession.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"
#include "evolve/EvolveOptions.h"
#include "evolve/HeadlessRun.h"

// Whole generations of each game with the workbench's default settings (population 1000,
// "Max time" 60, the game's default network, constant seed), episodes spread over one worker
// thread per core, as `evolve` runs them. Each benchmark plays the first five generations of
// one run with seed 1, so every machine does the same work. Reported: organism-steps per
// second and seconds per generation (breeding included).
//
// RacerFullMinute evolves racers from seed 1 until one drives the whole minute, gives every
// organism that champion's network, and measures evaluating that population: a generation in
// which every car lives the full minute.

namespace
{
constexpr int kGenerations = 5;

// The game's defaults, seed 1, one worker thread per core.
EvolveOptions DefaultOptions(int gameIndex)
{
    EvolveOptions options;
    options.settings.gameIndex = gameIndex;
    options.seed = 1;
    options.seedGiven = true;
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return options;
}

void GenerationThroughput(benchmark::State& state, int gameIndex)
{
    const EvolveOptions options = DefaultOptions(gameIndex);
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    session.game->SetEvolving(true);

    uint64_t steps = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const GenerationRecord row = RunNextGeneration(session, {});
        steps += row.organismSteps;
        seconds += row.seconds;
        benchmark::DoNotOptimize(row.maximum);
    }
    session.game->SetEvolving(false);

    state.counters["threads"] = options.threads;
    state.counters["steps_per_second"] = seconds > 0.0 ? static_cast<double>(steps) / seconds : 0.0;
    state.counters["seconds_per_generation"] = seconds / static_cast<double>(state.iterations());
}

void RacerFullMinute(benchmark::State& state)
{
    int racer = 0;
    for (const GameEntry& game : GameTable())
        if (std::string(game.comboText) == "Racer")
            racer = game.index;
    const EvolveOptions options = DefaultOptions(racer);
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    session.game->SetEvolving(true);
    bool champion = false;
    for (int generation = 0; generation < 100 && !champion; ++generation)
    {
        const GenerationRecord row = RunNextGeneration(session, {});
        champion = row.bestSteps == row.stepLimit;
    }
    if (!champion)
    {
        session.game->SetEvolving(false);
        state.SkipWithError("no racer drove the whole minute within 100 generations");
        return;
    }
    NetworkEvolver& evolver = session.evolver;
    const Organism& best = evolver.organisms[FindBestOrganism(evolver.organisms, evolver.generationSize)];
    const NeuralNetwork network = best.network;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
        evolver.organisms[i].network = network;
    evolver.config.keepEliteFitness = false;

    uint64_t steps = 0;
    uint64_t fullMinutes = 0;
    for (auto _ : state)
    {
        // As breeding leaves children: no steps, no fitness, running.
        for (uint32_t i = 0; i < evolver.generationSize; ++i)
        {
            evolver.organisms[i].steps = 0;
            evolver.organisms[i].fitness = 0.0f;
            evolver.organisms[i].running = true;
        }
        evolver.config.preEvaluationCallback(&evolver, evolver.organisms);
        evolver.RunEpisodes();
        evolver.config.postEvaluationCallback(&evolver, evolver.organisms);
        for (uint32_t i = 0; i < evolver.generationSize; ++i)
        {
            steps += evolver.organisms[i].steps;
            fullMinutes += evolver.organisms[i].steps == evolver.config.maxSteps;
        }
    }
    session.game->SetEvolving(false);
    const double generations = static_cast<double>(state.iterations());
    state.counters["threads"] = options.threads;
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["full_minute_share"] = static_cast<double>(fullMinutes) / (generations * evolver.generationSize);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("GenerationThroughput/RacerFullMinute", RacerFullMinute)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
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
