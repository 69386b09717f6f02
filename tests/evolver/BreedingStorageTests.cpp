// Breeding writes the next population into the storage of the one before: after the first
// breeding step a generation allocates nothing for its organisms, and they start afresh.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

// Every allocation of this test program is counted while a test measures.
#include "support/AllocationCounter.h"

namespace
{
void ScoreWeights(NetworkEvolver*, Organism* organism, uint32_t)
{
    organism->fitness += organism->network.activations[0] - organism->network.weights[1];
    organism->inputs[0] = organism->network.activations[0];
}
} // namespace

TEST(BreedingStorage, AfterTheFirstBreedingAGenerationAllocatesNothing)
{
    struct Case
    {
        float elitePercent;
        uint32_t threads; // 0: episodes on the calling thread
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.2f, 0}, Case{1.0f, 0}, Case{0.2f, 3}})
    {
        SCOPED_TRACE(c.elitePercent);
        SCOPED_TRACE(c.threads);
        const NeuralNetwork network(3, {5, 4}, 2);
        EvolverConfig config = evolver_test::SmallConfig(network, 50, &ScoreWeights);
        config.elitePercent = c.elitePercent;
        config.mutationType = MutationType::Add;
        NetworkEvolver evolver(config);
        evolver.config.multithreadEpisodes = c.threads != 0;
        evolver.config.threadCount = c.threads;
        evolver.RunGeneration();
        evolver.RunGeneration(); // the first breeding step allocates the spare population, the
                                 // first generation on workers their threads

        for (int generation = 0; generation < 3; ++generation)
        {
            AllocationCounter::allocations = 0;
            AllocationCounter::counting = true;
            evolver.RunGeneration();
            AllocationCounter::counting = false;
            EXPECT_EQ(AllocationCounter::allocations, 0) << "generation " << evolver.generation;
        }
    }
}

// The breeding step's sort, which works in the ranking's own scratch, orders exactly as
// std::stable_sort: best first, equal fitnesses in their previous order, not-a-number last.
TEST(BreedingStorage, TheRankingSortsAsAStableSort)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1.0f, 2.0f, 2.0f, -1.0f, nan, 0.0f, -0.0f, 5.0f, -INFINITY};
    std::mt19937 engine(5u);
    for (const uint32_t size : {3u, 8u, 50u, 257u})
    {
        SCOPED_TRACE(size);
        const NeuralNetwork network(2, {2}, 1);
        NetworkEvolver evolver(evolver_test::SmallConfig(network, size, &ScoreWeights));
        evolver.RunGeneration();
        for (int round = 0; round < 5; ++round)
        {
            std::vector<uint32_t> order(size);
            for (uint32_t i = 0; i < size; ++i)
            {
                evolver.organisms[i].fitness = values[engine() % std::size(values)];
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), engine);
            std::copy(order.begin(), order.end(), evolver.ranking);
            std::vector<uint32_t> expected = order;
            const Organism* organisms = evolver.organisms;
            auto key = [](float f) { return std::isnan(f) ? -INFINITY : f; };
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return key(organisms[a].fitness) > key(organisms[b].fitness);
            });
            evolver.CreateNextGeneration();
            EXPECT_EQ(std::vector<uint32_t>(evolver.ranking, evolver.ranking + size), expected) << "round " << round;
        }
    }
}

// The children's inputs start at zero and the elites' are their parents' although the
// storage last held another generation's observations.
TEST(BreedingStorage, ReusedStorageStartsEveryOrganismAfresh)
{
    const NeuralNetwork network(3, {4}, 2);
    EvolverConfig config = evolver_test::SmallConfig(network, 20, &ScoreWeights);
    config.elitePercent = 0.25f;
    config.maxSteps = 5;
    NetworkEvolver evolver(config);
    for (int generation = 0; generation < 3; ++generation)
        evolver.RunGeneration();
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
        evolver.organisms[i].inputs[1] = 100.0f + static_cast<float>(i);

    std::vector<std::vector<float>> parentInputs;
    std::vector<float> fitness;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        parentInputs.emplace_back(evolver.organisms[i].inputs, evolver.organisms[i].inputs + 3);
        fitness.push_back(evolver.organisms[i].fitness);
    }
    evolver.CreateNextGeneration();

    // Elites in fitness order, best first, with their parents' inputs; everyone else at zero.
    std::vector<uint32_t> order(evolver.generationSize);
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
        order[i] = evolver.ranking[i];
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        if (i < 5)
        {
            EXPECT_EQ(std::vector<float>(organism.inputs, organism.inputs + 3), parentInputs[order[i]]) << i;
        }
        else
        {
            EXPECT_EQ(std::vector<float>(organism.inputs, organism.inputs + 3), std::vector<float>(3, 0.0f)) << i;
            EXPECT_EQ(organism.steps, 0u);
            EXPECT_EQ(organism.fitness, 0.0f);
            EXPECT_TRUE(organism.running);
        }
    }
}
