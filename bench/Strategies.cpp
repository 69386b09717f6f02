#include <algorithm>
#include <chrono>
#include <cstdint>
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

// A whole generation of FlappyBird at population 1000 with five hidden layers of 100 (41,402
// weights) and each strategy, as `evolve` runs it (one worker thread per core), with the share
// of it that the strategy's own work takes (telling, asking and handing out the candidates).
// The two generations that build the strategy are played before the timing.
namespace
{
std::chrono::steady_clock::duration strategyTime{};

void TimedNextPopulation(NetworkEvolver* evolver)
{
    const auto start = std::chrono::steady_clock::now();
    StrategyBridge::NextPopulation(evolver);
    strategyTime += std::chrono::steady_clock::now() - start;
}

void WideFlappyGeneration(benchmark::State& state, Algorithm algorithm)
{
    EvolveOptions options;
    options.settings.gameIndex = FindGame("FlappyBird")->index;
    options.settings.algorithm = static_cast<int>(algorithm);
    options.settings.hiddenLayerSizes = {100, 100, 100, 100, 100};
    options.settings.hiddenLayerCount = 5;
    options.seed = 1;
    options.seedGiven = true;
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    session.evolver.config.nextPopulation = &TimedNextPopulation;
    session.game->SetEvolving(true);
    for (int g = 0; g < 2; ++g)
        RunNextGeneration(session, {});

    double seconds = 0.0;
    strategyTime = {};
    for (auto _ : state)
    {
        const GenerationRecord row = RunNextGeneration(session, {});
        seconds += row.seconds;
        benchmark::DoNotOptimize(row.maximum);
    }
    session.game->SetEvolving(false);
    const double strategySeconds = std::chrono::duration<double>(strategyTime).count();
    state.counters["weights"] = session.evolver.organisms[0].network.weightCount;
    state.counters["strategy_ms"] = 1e3 * strategySeconds / static_cast<double>(state.iterations());
    state.counters["generation_ms"] = 1e3 * seconds / static_cast<double>(state.iterations());
    state.counters["strategy_share"] = seconds > 0.0 ? strategySeconds / seconds : 0.0;
}
} // namespace

BENCHMARK_CAPTURE(WideFlappyGeneration, CmaEs, Algorithm::CmaEs)
    ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WideFlappyGeneration, OpenAiEs, Algorithm::OpenAiEs)
    ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WideFlappyGeneration, Snes, Algorithm::Snes)
    ->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
