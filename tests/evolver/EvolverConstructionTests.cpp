/*
 * Checks what NetworkEvolver construction sets up and what it refuses: the order of configuration
 * checks, the derived tournament size, the seeded normal draws that fill every organism's weights,
 * seed reproducibility, the default-constructed placeholder and move assignment. ConstructionError
 * turns a constructor's std::runtime_error into its message so cases can be listed as data. The
 * empty callbacks serve only as distinct addresses, for telling which operator callbacks a move
 * keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

using evolver_test::Genes;
using evolver_test::OneStep;
using evolver_test::SameBits;
using evolver_test::SmallConfig;

namespace
{
std::string ConstructionError(const EvolverConfig& config)
{
    try
    {
        // The evolver is destroyed at the end of the try block, so an accepted config also frees
        // its population before "no error" is returned.
        NetworkEvolver evolver(config);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}

void CountingCrossover(float*, const Organism*, const Organism*, const float*, const float*) {}
void CountingMutation(float*, Organism*) {}
void FirstParent(Organism* organisms, Organism** parent) { *parent = organisms; }
} // namespace

TEST(EvolverConstruction, RejectsSettingsInOrder)
{
    const NeuralNetwork network(3, {4}, 2);
    struct Case
    {
        uint32_t generationSize;
        uint32_t maxSteps;
        StepCallback step;
        const NeuralNetwork* templateNetwork;
        const char* message;
    };
    // A default-constructed network is the empty template that the last check refuses alongside
    // nullptr.
    const NeuralNetwork empty;
    // The first case breaks every setting yet reports the generation size, so the checks run in
    // this fixed order and stop at the first failure.
    const Case cases[] = {
        {0, 0, nullptr, nullptr, "Generation size cannot be 0"},
        {0, 5, &OneStep, &network, "Generation size cannot be 0"},
        {4, 0, nullptr, &network, "Max steps cannot be 0"},
        {4, 5, nullptr, nullptr, "Step callback cannot be nullptr"},
        {4, 5, &OneStep, nullptr, "Template network cannot be nullptr or empty"},
        {4, 5, &OneStep, &empty, "Template network cannot be nullptr or empty"},
        {4, 5, &OneStep, &network, "no error"},
    };
    for (const Case& c : cases)
    {
        EvolverConfig config = SmallConfig(network, c.generationSize, c.step);
        config.maxSteps = c.maxSteps;
        config.network = c.templateNetwork;
        EXPECT_EQ(ConstructionError(config), c.message);
    }
}

TEST(EvolverConstruction, DerivesTheTournamentSize)
{
    const NeuralNetwork network(1, {}, 1);
    struct Case
    {
        uint32_t generationSize;
        uint32_t configured;
        uint32_t expected;
    };
    // Unset (0) sizes fit one fiftieth of the generation size bounded to 3..20: 100 gives 3, 600
    // gives 12, 5000 gives 20. A configured 1 also becomes 3, while 5 and 40 are kept, so the
    // upper bound applies only to a derived size.
    const Case cases[] = {
        {100, 0, 3}, {1000, 0, 20}, {600, 0, 12}, {5000, 0, 20}, {1, 0, 3},
        {100, 1, 3}, {100, 5, 5}, {100, 40, 40},
    };
    for (const Case& c : cases)
    {
        EvolverConfig config = SmallConfig(network, c.generationSize);
        config.tournamentSize = c.configured;
        EXPECT_EQ(NetworkEvolver(config).config.tournamentSize, c.expected) << c.generationSize;
    }
}

TEST(EvolverConstruction, DrawsEveryOrganismFromAFreshNormalDistribution)
{
    const NeuralNetwork network(3, {4}, 1); // 21 weights: an odd number of draws per organism
    EvolverConfig config = SmallConfig(network, 20);
    config.seed = 77;
    NetworkEvolver evolver(config);
    ASSERT_TRUE(evolver.initiated);
    EXPECT_EQ(evolver.generation, 0u);
    EXPECT_EQ(evolver.inputCount, 3u);
    EXPECT_EQ(evolver.outputCount, 1u);

    // Replays the seed: each organism's weights must be the next standard-normal draws, in gene
    // order.
    std::mt19937 replay(77u);
    bool outsideUnitRange = false;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        EXPECT_EQ(organism.steps, 0u);
        EXPECT_EQ(organism.fitness, 0.0f);
        EXPECT_TRUE(organism.running);
        EXPECT_NE(organism.inputs, nullptr);
        EXPECT_EQ(evolver.ranking[i], i);
        ASSERT_EQ(organism.network.weightCount, 21u);
        // Each organism owns its weight storage rather than sharing the template's.
        EXPECT_NE(organism.network.weights, network.weights);

        // A new distribution per organism: since the replay matches, no spare value from an
        // organism's odd count of draws is carried into the next, and hasCachedValue is false at
        // the end.
        NormalDistribution normal;
        for (uint32_t w = 0; w < organism.network.weightCount; ++w)
        {
            const float expected = normal(replay);
            ASSERT_EQ(organism.network.weights[w], expected) << i << " " << w;
            // A draw beyond 1 in magnitude shows the weights are not clipped to [-1, 1].
            outsideUnitRange = outsideUnitRange || std::fabs(expected) > 1.0f;
        }
    }
    EXPECT_TRUE(outsideUnitRange);
    // The same engine state means construction made no draws beyond the weights.
    EXPECT_EQ(evolver.randomEngine, replay);
    EXPECT_FALSE(evolver.normalDistribution.hasCachedValue);
}

TEST(EvolverConstruction, EqualNonZeroSeedsGiveEqualPopulations)
{
    const NeuralNetwork network(4, {6}, 2);
    EvolverConfig config = SmallConfig(network, 30);
    const NetworkEvolver a(config);
    const NetworkEvolver b(config);
    EXPECT_EQ(evolver_test::PopulationHash(a), evolver_test::PopulationHash(b));

    config.seed = 1235;
    // A different seed changes the population.
    EXPECT_NE(evolver_test::PopulationHash(NetworkEvolver(config)), evolver_test::PopulationHash(a));

    config.seed = 0; // from the random device: two draws of 2^32 values
    EXPECT_FALSE(SameBits(Genes(NetworkEvolver(config).organisms[0]),
                          Genes(NetworkEvolver(config).organisms[0])));
}

TEST(EvolverConstruction, DefaultIsAnEmptyPlaceholder)
{
    NetworkEvolver evolver;
    EXPECT_FALSE(evolver.initiated);
    EXPECT_EQ(evolver.organisms, nullptr);
    EXPECT_EQ(evolver.ranking, nullptr);
    EXPECT_EQ(evolver.generationSize, 0u);
    EXPECT_EQ(evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(evolver.config.crossoverType, CrossoverType::Arithmetic);
    EXPECT_EQ(evolver.config.selectionType, SelectionType::Proportional);
    // The placeholder's engine carries std::mt19937's default seed, 5489.
    EXPECT_EQ(evolver.randomEngine, std::mt19937(5489u));
    EXPECT_EQ(sizeof(SelectionType), 1u);
    EXPECT_EQ(sizeof(CrossoverType), 1u);
    EXPECT_EQ(sizeof(MutationType), 1u);

    try
    {
        evolver.RunGeneration();
        FAIL() << "ran without a population";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "NetworkEvolver was not initiated correctly");
    }
    // Release on an empty evolver is harmless, even when called twice.
    evolver.Release();
    evolver.Release();
}

TEST(EvolverMoveAssignment, TakesOverThePopulationAndKeepsTheTargetsOperatorCallbacks)
{
    const NeuralNetwork network(2, {3}, 1);
    EvolverConfig config = SmallConfig(network, 8);
    config.multithreadEpisodes = true;
    config.threadCount = 3;
    config.keepEliteFitness = true;
    NetworkEvolver source(config);
    source.RunGeneration();
    // Set by hand so the test can see whether the pending flag survives the move.
    source.keepEliteFitnessPending = true;
    source.crossoverCallback = &CountingCrossover;
    Organism* population = source.organisms;
    const uint64_t hash = evolver_test::PopulationHash(source);
    const std::mt19937 engine = source.randomEngine;

    NetworkEvolver target(SmallConfig(network, 3)); // its population must be freed first
    target.mutationCallback = &CountingMutation;
    target.selectionCallback = &FirstParent;
    // Move assignment takes the population pointer, config, counters, engine and pending flag from
    // the source. It keeps the target's own mutation and selection callbacks and does not take the
    // crossover callback set on the source.
    target = std::move(source);

    EXPECT_TRUE(target.initiated);
    EXPECT_EQ(target.organisms, population);
    EXPECT_EQ(target.generationSize, 8u);
    EXPECT_EQ(target.generation, 0u);
    EXPECT_EQ(target.config.threadCount, 3u);
    EXPECT_TRUE(target.config.multithreadEpisodes);
    EXPECT_TRUE(target.config.keepEliteFitness);
    EXPECT_TRUE(target.keepEliteFitnessPending);
    EXPECT_EQ(target.randomEngine, engine);
    EXPECT_EQ(evolver_test::PopulationHash(target), hash);
    EXPECT_EQ(target.mutationCallback, &CountingMutation);
    EXPECT_EQ(target.selectionCallback, &FirstParent);
    EXPECT_EQ(target.crossoverCallback, nullptr);

    // The source is left as a placeholder: Release has nothing to free, and running it throws.
    EXPECT_FALSE(source.initiated);
    EXPECT_EQ(source.generationSize, 0u);
    EXPECT_EQ(source.organisms, nullptr);
    EXPECT_EQ(source.ranking, nullptr);
    source.Release();
    EXPECT_THROW(source.RunGeneration(), std::runtime_error);

    // Move-assigning a placeholder discards the population.
    target = NetworkEvolver();
    EXPECT_FALSE(target.initiated);
    EXPECT_EQ(target.organisms, nullptr);
    // The config returns to its defaults as well.
    EXPECT_EQ(target.config.mutationType, MutationType::Add);
    EXPECT_EQ(target.config.crossoverType, CrossoverType::Arithmetic);
}
