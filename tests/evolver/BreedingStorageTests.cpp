// Breeding writes the next population into the storage of the one before: after the first
// breeding step a generation allocates nothing for its organisms, and they start afresh.

#include <cstdlib>
#include <new>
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

TEST(BreedingStorage, AfterTheFirstBreedingNoOrganismIsAllocated)
{
    for (const float elitePercent : {0.0f, 0.2f, 1.0f})
    {
        SCOPED_TRACE(elitePercent);
        const NeuralNetwork network(3, {5, 4}, 2);
        EvolverConfig config = evolver_test::SmallConfig(network, 50, &ScoreWeights);
        config.elitePercent = elitePercent;
        config.mutationType = MutationType::Add;
        NetworkEvolver evolver(config);
        evolver.RunGeneration();
        evolver.RunGeneration(); // the first breeding step allocates the spare population

        for (int generation = 0; generation < 3; ++generation)
        {
            AllocationCounter::allocations = 0;
            AllocationCounter::counting = true;
            evolver.RunGeneration();
            AllocationCounter::counting = false;
            // The one allocation left is the scratch buffer of the ranking's stable sort.
            EXPECT_LE(AllocationCounter::allocations, 1) << "generation " << evolver.generation;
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
