#include <cstdint>

#include <benchmark/benchmark.h>

#include "evolver/NetworkEvolver.h"

// One generation of 1000 organisms of a 7-[10]-2 network with the application's default
// operators (5 % elites, Proportional selection, Uniform crossover, Set mutation at 0.2), and a
// trivial step callback that ends every episode after 100 steps. Breeding is also timed alone.

namespace
{
constexpr uint32_t kPopulation = 1000;
constexpr uint32_t kEpisodeSteps = 100;

void Prepare(NetworkEvolver* evolver, Organism* organisms)
{
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        for (uint32_t k = 0; k < evolver->inputCount; ++k)
        {
            organisms[i].inputs[k] = static_cast<float>((i + k) % 5) * 0.2f - 0.4f;
        }
    }
}

void Step(NetworkEvolver* evolver, Organism* organism, uint32_t)
{
    const float* outputs = organism->network.activations;
    organism->fitness += outputs[0] - outputs[1];
    for (uint32_t k = 0; k < evolver->inputCount; ++k)
    {
        organism->inputs[k] = outputs[k & 1u] - 0.5f;
    }
    if (organism->steps + 1 >= kEpisodeSteps)
    {
        organism->running = false;
    }
}

NetworkEvolver MakeEvolver(const NeuralNetwork& network, uint32_t threads)
{
    EvolverConfig config = DefaultEvolverConfig();
    config.network = &network;
    config.stepCallback = &Step;
    config.preEvaluationCallback = &Prepare;
    config.generationSize = kPopulation;
    config.maxSteps = 3000;
    config.seed = 42;
    config.elitePercent = 0.05f;
    config.mutationRate = 0.2f;
    config.mutationScale = 1.0f;
    config.threadCount = threads;
    config.tournamentSize = 5;
    config.mutationType = MutationType::Set;
    config.crossoverType = CrossoverType::Uniform;
    config.selectionType = SelectionType::Proportional;
    config.multithreadEpisodes = threads != 0;
    return NetworkEvolver(config);
}

// Argument: worker threads; 0 evaluates on the calling thread.
void Generation(benchmark::State& state)
{
    const NeuralNetwork network(7, {10}, 2);
    NetworkEvolver evolver = MakeEvolver(network, static_cast<uint32_t>(state.range(0)));
    evolver.RunGeneration(); // the first generation only evaluates
    double organismSteps = 0.0;
    for (auto _ : state)
    {
        evolver.RunGeneration();
        state.PauseTiming();
        for (uint32_t i = 0; i < kPopulation; ++i)
        {
            organismSteps += evolver.organisms[i].steps;
        }
        state.ResumeTiming();
    }
    state.counters["organism-steps/s"] = benchmark::Counter(organismSteps, benchmark::Counter::kIsRate);
}

void Breeding(benchmark::State& state)
{
    const NeuralNetwork network(7, {10}, 2);
    NetworkEvolver evolver = MakeEvolver(network, 0);
    evolver.RunGeneration();
    for (auto _ : state)
    {
        // Breed from a spread of fitnesses, as after a real evaluation.
        state.PauseTiming();
        for (uint32_t i = 0; i < kPopulation; ++i)
        {
            evolver.organisms[i].fitness = static_cast<float>((i * 7919u) % kPopulation) * 0.01f;
        }
        state.ResumeTiming();
        evolver.CreateNextGeneration();
    }
    state.SetItemsProcessed(state.iterations() * kPopulation);
}
} // namespace

BENCHMARK(Generation)->Arg(0)->Arg(2)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Breeding)->Unit(benchmark::kMicrosecond);
