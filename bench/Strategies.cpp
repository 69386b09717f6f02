#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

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
