/*
 * Checks NetworkEvolver::Mutate on a one-organism evolver over a 4-[3]-2 network. For Set and Add,
 * a Replay on a copy of the engine repeats the expected draws: a Random01 test draw, and while the
 * rate is above it, a gene index, a new value and the next test draw. After each call the genes
 * must match bit for bit and the engine must stand where the replay left it. The Custom type is
 * observed through file-scope globals that CountingMutation fills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"
#include "evolver/RandomDraws.h"

using evolver_test::Genes;
using evolver_test::Replay;
using evolver_test::SameBits;
using evolver_test::SmallConfig;

namespace
{
struct Mutating
{
    Mutating(MutationType type, float rate) : network(4, {3}, 2), evolver(SmallConfig(network, 1))
    {
        evolver.config.mutationType = type;
        evolver.config.mutationRate = rate;
    }
    Organism& Child() { return evolver.organisms[0]; }
    // The organism's gene count, taken from the template network.
    uint32_t W() const { return network.weightCount; }

    NeuralNetwork network; // 23 weights
    NetworkEvolver evolver;
};

// Globals, since the mutation callback gets no user data; customCalls is reset before each use.
uint32_t customCalls = 0;
float* customWeights = nullptr;
Organism* customOrganism = nullptr;

void CountingMutation(float* weights, Organism* organism)
{
    ++customCalls;
    customWeights = weights;
    customOrganism = organism;
}
} // namespace

TEST(Mutation, RateZeroMakesOneTestDrawAndChangesNothing)
{
    for (const MutationType type : {MutationType::Set, MutationType::Add})
    {
        Mutating mutating(type, 0.0f);
        const std::vector<float> before = Genes(mutating.Child());
        std::mt19937 engine = mutating.evolver.randomEngine;
        for (int child = 0; child < 50; ++child)
        {
            mutating.evolver.Mutate(mutating.Child());
        }
        // A rate of 0 is never above a Random01 draw, so each call makes only its one test draw of
        // one engine output: 50 calls advance the engine by 50.
        engine.discard(50);
        EXPECT_EQ(mutating.evolver.randomEngine, engine);
        EXPECT_TRUE(SameBits(Genes(mutating.Child()), before));
    }
}

TEST(Mutation, SetWritesUniformDrawsBelowTheLastGene)
{
    Mutating mutating(MutationType::Set, 0.8f);
    const uint32_t w = mutating.W();
    const float lastGene = mutating.Child().network.weights[w - 1];
    for (int child = 0; child < 300; ++child)
    {
        Replay replay{mutating.evolver.randomEngine};
        std::vector<float> expected = Genes(mutating.Child());
        for (float u = replay.Random01(); 0.8f > u; u = replay.Random01())
        {
            // Index over w - 1 genes means Set never picks the last gene, which the check after
            // 300 children confirms.
            const uint32_t gene = replay.Index(w - 1);
            expected[gene] = replay.Uniform();
        }
        mutating.evolver.Mutate(mutating.Child());
        ASSERT_TRUE(SameBits(Genes(mutating.Child()), expected)) << child;
        ASSERT_EQ(mutating.evolver.randomEngine, replay.engine);
    }
    EXPECT_EQ(mutating.Child().network.weights[w - 1], lastGene);
    for (uint32_t i = 0; i + 1 < w; ++i)
    {
        EXPECT_GE(mutating.Child().network.weights[i], -1.0f);
        EXPECT_LT(mutating.Child().network.weights[i], 1.0f);
    }
}

TEST(Mutation, AddMovesAGeneByAScaledNormalDrawWithinMinusOneToOne)
{
    Mutating mutating(MutationType::Add, 0.8f);
    mutating.evolver.config.mutationScale = 0.3f;
    const uint32_t w = mutating.W();
    // Genes at 0.9 make steps past 1 common, so the clamp is exercised.
    std::fill(mutating.Child().network.weights, mutating.Child().network.weights + w, 0.9f);
    NormalDistribution normal; // the evolver's one distribution carries its cache across children
    bool lastGeneHit = false;
    bool clamped = false;
    for (int child = 0; child < 300; ++child)
    {
        Replay replay{mutating.evolver.randomEngine};
        std::vector<float> expected = Genes(mutating.Child());
        for (float u = replay.Random01(); 0.8f > u; u = replay.Random01())
        {
            // Add picks from all w genes, so unlike Set it can reach the last one.
            const uint32_t gene = replay.Index(w);
            const float moved = normal(replay.engine) * 0.3f + expected[gene];
            expected[gene] = moved > 1.0f ? 1.0f : (moved < -1.0f ? -1.0f : moved);
            lastGeneHit = lastGeneHit || gene == w - 1;
            clamped = clamped || moved > 1.0f || moved < -1.0f;
        }
        mutating.evolver.Mutate(mutating.Child());
        ASSERT_TRUE(SameBits(Genes(mutating.Child()), expected)) << child;
        ASSERT_EQ(mutating.evolver.randomEngine, replay.engine);
    }
    EXPECT_TRUE(lastGeneHit);
    EXPECT_TRUE(clamped);
}

TEST(Mutation, AddClampsInitialWeightsOutsideTheRange)
{
    for (const float start : {5.0f, -5.0f})
    {
        Mutating mutating(MutationType::Add, 0.95f);
        // A step of 1e-20 is lost against 5 in float, so any gene Mutate touches ends exactly at
        // the clamp, 1 or -1, while untouched genes keep their start value.
        mutating.evolver.config.mutationScale = 1e-20f;
        const uint32_t w = mutating.W();
        std::fill(mutating.Child().network.weights, mutating.Child().network.weights + w, start);
        mutating.evolver.Mutate(mutating.Child());
        mutating.evolver.Mutate(mutating.Child());
        uint32_t changed = 0;
        for (uint32_t i = 0; i < w; ++i)
        {
            const float gene = mutating.Child().network.weights[i];
            if (gene != start)
            {
                EXPECT_EQ(gene, start > 0.0f ? 1.0f : -1.0f);
                ++changed;
            }
        }
        EXPECT_GT(changed, 0u);
    }
}

// Random01 never reaches 1, so at a rate of 1 or more the test draw never ends the loop; Mutate is
// expected to stop after one mutation per gene, each given the organism's own weight array.
TEST(Mutation, RateOfOneOrMoreEndsAfterOneMutationPerGene)
{
    for (const float rate : {1.0f, 7.0f})
    {
        Mutating mutating(MutationType::Custom, rate);
        mutating.evolver.mutationCallback = &CountingMutation;
        customCalls = 0;
        mutating.evolver.Mutate(mutating.Child());
        EXPECT_EQ(customCalls, mutating.W());
        EXPECT_EQ(customWeights, mutating.Child().network.weights);
        EXPECT_EQ(customOrganism, &mutating.Child());
    }
}

TEST(Mutation, RejectsAnUnknownTypeAndAMissingCallback)
{
    // Type 3 is refused even at rate 0, when no mutation would be made.
    Mutating mutating(static_cast<MutationType>(3), 0.0f);
    EXPECT_THROW(mutating.evolver.Mutate(mutating.Child()), std::runtime_error);
    mutating.evolver.config.mutationType = MutationType::Custom;
    EXPECT_THROW(mutating.evolver.Mutate(mutating.Child()), std::runtime_error);
}
