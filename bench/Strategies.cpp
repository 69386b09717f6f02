#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "evolve/EvolveOptions.h"
#include "evolve/HeadlessRun.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/GenerationRun.h"
#include "session/StrategyBridge.h"
#include "strategies/CmaEs.h"
#include "strategies/OpenAiEs.h"
#include "strategies/Snes.h"

// The optimizer's own work in one generation (Ask, then Tell) at population 1000, for the
// default FlappyBird network (5-[6]-1, 43 weights), the default Snake network (4-[10]-3, 83
// weights) and five hidden layers of 100 (41,402 weights; CMA-ES in its diagonal mode). The
// fitnesses are fixed and distinct, so every Tell ranks a full population; evaluation is not
// measured.

namespace
{
constexpr uint32_t kPopulation = 1000;

std::unique_ptr<Strategy> MakeCmaEs(uint32_t dimension)
{
    CmaEsConfig config = DefaultCmaEsConfig(dimension);
    config.populationSize = kPopulation;
    return std::make_unique<CmaEs>(config);
}

std::unique_ptr<Strategy> MakeOpenAiEs(uint32_t dimension)
{
    OpenAiEsConfig config = DefaultOpenAiEsConfig(dimension);
    config.populationSize = kPopulation;
    return std::make_unique<OpenAiEs>(config);
}

std::unique_ptr<Strategy> MakeSnes(uint32_t dimension)
{
    SnesConfig config = DefaultSnesConfig(dimension);
    config.populationSize = kPopulation;
    return std::make_unique<Snes>(config);
}

void Generation(benchmark::State& state, std::unique_ptr<Strategy> (*make)(uint32_t))
{
    const uint32_t dimension = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Strategy> strategy = make(dimension);
    std::vector<float> candidates(static_cast<size_t>(kPopulation) * dimension);
    std::vector<float> fitnesses(kPopulation);
    std::mt19937 engine(3u);
    for (float& fitness : fitnesses)
    {
        fitness = static_cast<float>(engine() % 100000u);
    }
    for (auto _ : state)
    {
        strategy->Ask(candidates.data());
        strategy->Tell(fitnesses.data());
        benchmark::DoNotOptimize(candidates.data());
    }
    state.counters["MB"] = static_cast<double>(strategy->MemoryBytes()) / 1e6;
}
} // namespace

BENCHMARK_CAPTURE(Generation, CmaEs, MakeCmaEs)
    ->Arg(43)->Arg(83)->Arg(41402)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generation, OpenAiEs, MakeOpenAiEs)
    ->Arg(43)->Arg(83)->Arg(41402)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generation, Snes, MakeSnes)
    ->Arg(43)->Arg(83)->Arg(41402)->Unit(benchmark::kMillisecond);

// Whole generations of FlappyBird at population 1000 with each strategy, on the default network
// (first argument 0: 43 weights) and on five hidden layers of 100 (5: 41,101 weights), as
// `evolve` runs them (one worker thread per core), with the share of them that the strategy's own
// work takes (telling, asking and handing out the candidates). The second argument is the number
// of generations played before the timing, the third the generations timed: 2 and 3 time the
// generations of random networks, whose birds die within a second; 0 and 30 time a
// run's first 30 generations, in which they learn to live longer. Both shares are given: of the
// wall-clock time, and of the CPU time of all the process's threads (which a machine busy with
// other work disturbs less).
namespace
{
double strategySeconds = 0.0;    // wall clock
double strategyCpuSeconds = 0.0; // every thread of the process

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void TimedNextPopulation(NetworkEvolver* evolver)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    StrategyBridge::NextPopulation(evolver);
    strategyCpuSeconds += ProcessCpuSeconds() - cpuStart;
    strategySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FlappyGenerations(benchmark::State& state, Algorithm algorithm)
{
    EvolveOptions options;
    options.settings.gameIndex = FindGame("FlappyBird")->index;
    options.settings.algorithm = static_cast<int>(algorithm);
    const int hiddenLayers = static_cast<int>(state.range(0));
    if (hiddenLayers > 0)
    {
        options.settings.hiddenLayerSizes.assign(hiddenLayers, 100);
        options.settings.hiddenLayerCount = hiddenLayers;
    }
    options.seed = 1;
    options.seedGiven = true;
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    session.evolver.config.nextPopulation = &TimedNextPopulation;
    session.game->SetEvolving(true);
    for (int64_t g = 0; g < state.range(1); ++g)
        RunNextGeneration(session, {});

    double seconds = 0.0;
    double cpuSeconds = 0.0;
    strategySeconds = 0.0;
    strategyCpuSeconds = 0.0;
    for (auto _ : state)
    {
        for (int64_t g = 0; g < state.range(2); ++g)
        {
            const double cpuStart = ProcessCpuSeconds();
            const GenerationRecord row = RunNextGeneration(session, {});
            cpuSeconds += ProcessCpuSeconds() - cpuStart;
            seconds += row.seconds;
            benchmark::DoNotOptimize(row.maximum);
        }
    }
    session.game->SetEvolving(false);
    const double generations = static_cast<double>(state.iterations() * state.range(2));
    state.counters["weights"] = session.evolver.organisms[0].network.weightCount;
    state.counters["strategy_ms"] = 1e3 * strategySeconds / generations;
    state.counters["generation_ms"] = 1e3 * seconds / generations;
    state.counters["share"] = seconds > 0.0 ? strategySeconds / seconds : 0.0;
    state.counters["cpu_share"] = cpuSeconds > 0.0 ? strategyCpuSeconds / cpuSeconds : 0.0;
}
} // namespace

BENCHMARK_CAPTURE(FlappyGenerations, CmaEs, Algorithm::CmaEs)
    ->ArgsProduct({{0, 5}, {2}, {3}})->ArgsProduct({{0, 5}, {0}, {30}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FlappyGenerations, OpenAiEs, Algorithm::OpenAiEs)
    ->ArgsProduct({{0, 5}, {2}, {3}})->ArgsProduct({{0, 5}, {0}, {30}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FlappyGenerations, Snes, Algorithm::Snes)
    ->ArgsProduct({{0, 5}, {2}, {3}})->ArgsProduct({{0, 5}, {0}, {30}})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
