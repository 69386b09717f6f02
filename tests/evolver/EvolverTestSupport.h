#pragma once

// Helpers shared by the evolver tests: the evolver's random draws replayed on a copy of its
// engine, a hash of a whole population, and a small configuration to build evolvers from.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "evolver/NetworkEvolver.h"

namespace evolver_test
{
// Replays the draws the evolver makes, written out again from their definitions, so that a
// test can predict every draw of a breeding step from a copy of the engine.
struct Replay
{
    std::mt19937 engine;

    float Canonical()
    {
        const float c = static_cast<float>(static_cast<uint32_t>(engine())) / 4294967296.0f;
        return c < 1.0f ? c : 0x1.fffffep-1f;
    }
    float Uniform() { return 2.0f * Canonical() + -1.0f; }
    float Random01() { return (Uniform() + 1.0f) * 0.5f; }
    uint32_t Index(uint32_t count) { return static_cast<uint32_t>(Random01() * static_cast<float>(count)); }
};

inline uint64_t Mix(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// FNV-1a over every organism's weights, steps, fitness and running flag, in index order.
inline uint64_t PopulationHash(const NetworkEvolver& evolver)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        hash = Mix(hash, organism.network.weights, sizeof(float) * organism.network.weightCount);
        hash = Mix(hash, &organism.steps, sizeof(organism.steps));
        hash = Mix(hash, &organism.fitness, sizeof(organism.fitness));
        const unsigned char running = organism.running ? 1 : 0;
        hash = Mix(hash, &running, 1);
    }
    return hash;
}

inline std::vector<float> Genes(const Organism& organism)
{
    return std::vector<float>(organism.network.weights,
                              organism.network.weights + organism.network.weightCount);
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Ends every episode after one step and scores nothing.
inline void OneStep(NetworkEvolver*, Organism* organism, uint32_t)
{
    organism->running = false;
}

// A seeded configuration over the given template with the operators left at simple choices.
inline EvolverConfig SmallConfig(const NeuralNetwork& network, uint32_t generationSize,
                                 StepCallback step = &OneStep)
{
    EvolverConfig config = DefaultEvolverConfig();
    config.network = &network;
    config.stepCallback = step;
    config.generationSize = generationSize;
    config.maxSteps = 10;
    config.seed = 1234;
    config.elitePercent = 0.1f;
    config.mutationRate = 0.5f;
    config.mutationScale = 1.0f;
    config.threadCount = 1;
    config.mutationType = MutationType::Set;
    config.crossoverType = CrossoverType::Uniform;
    config.selectionType = SelectionType::Ranked;
    return config;
}

// Gives organism i the fitness fitnesses[i] and sorts the ranking as a breeding step would.
inline void SetFitnesses(NetworkEvolver& evolver, const std::vector<float>& fitnesses)
{
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        evolver.organisms[i].fitness = fitnesses[i];
        evolver.ranking[i] = i;
    }
    std::stable_sort(evolver.ranking, evolver.ranking + evolver.generationSize,
                     [&](uint32_t a, uint32_t b) { return fitnesses[a] > fitnesses[b]; });
}
} // namespace evolver_test
