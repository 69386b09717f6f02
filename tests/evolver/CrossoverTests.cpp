/*
 * Checks each crossover scheme of NetworkEvolver::Crossover on two parents whose genes differ by
 * sign and position, so every child gene shows which parent it came from. Parents builds a
 * three-organism evolver and resets the child to a copy of A before each cross. The random schemes
 * are checked by copying the engine into a Replay, redrawing the same values to predict cut points
 * or per-gene choices, and then requiring the evolver's engine to end in the same state, which
 * pins how many draws each scheme makes. The custom scheme is checked through a recording
 * callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

using evolver_test::Genes;
using evolver_test::Replay;
using evolver_test::SameBits;
using evolver_test::SmallConfig;

namespace
{
// Parents 0 and 1 with recognisable genes (A: 1, 2, 3, ...; B: -1, -2, -3, ...) and a child in
// slot 2 that starts as a copy of A, as the breeding step makes it.
struct Parents
{
    Parents(int32_t inputs, std::vector<int32_t> hidden, int32_t outputs)
        : network(inputs, std::move(hidden), outputs), evolver(SmallConfig(network, 3))
    {
        for (uint32_t i = 0; i < network.weightCount; ++i)
        {
            A().network.weights[i] = static_cast<float>(i + 1);
            B().network.weights[i] = -static_cast<float>(i + 1);
        }
        ResetChild();
    }

    Organism& A() { return evolver.organisms[0]; }
    Organism& B() { return evolver.organisms[1]; }
    Organism& Child() { return evolver.organisms[2]; }
    // Every Cross starts from this copy, so genes the scheme leaves alone show as A's and earlier
    // rounds leave no trace in the child.
    void ResetChild() { Child().network = A().network; }
    std::vector<float> Cross(CrossoverType type)
    {
        ResetChild();
        evolver.config.crossoverType = type;
        evolver.Crossover(Child(), A(), B());
        return Genes(Child());
    }
    uint32_t W() const { return network.weightCount; }

    // Declared before evolver so it is built first: members initialise in declaration order, and
    // the evolver's config in the initializer list refers to this network.
    NeuralNetwork network;
    NetworkEvolver evolver;
};

struct CallbackSeen
{
    float* childWeights;
    const Organism* parentA;
    const Organism* parentB;
    const float* weightsA;
    const float* weightsB;
};
// Written by RecordingCrossover so the test can compare the pointers the evolver passed with the
// organisms it owns.
CallbackSeen seen;

void RecordingCrossover(float* childWeights, const Organism* parentA, const Organism* parentB,
                        const float* weightsA, const float* weightsB)
{
    seen = {childWeights, parentA, parentB, weightsA, weightsB};
    // The mark shows that the callback's writes land in the child's own weights.
    childWeights[0] = 7.0f;
}
} // namespace

TEST(Crossover, UniformTakesAGeneFromBWhenItsDrawExceedsOneHalf)
{
    Parents parents(4, {3}, 2);
    for (int round = 0; round < 20; ++round)
    {
        Replay replay{parents.evolver.randomEngine};
        const std::vector<float> child = parents.Cross(CrossoverType::Uniform);
        for (uint32_t i = 0; i < parents.W(); ++i)
        {
            // One draw per gene, in gene order; only a draw strictly above one half picks B, so a
            // draw of exactly 0.5 keeps A's gene.
            const bool fromB = replay.Random01() > 0.5f;
            ASSERT_EQ(child[i], fromB ? parents.B().network.weights[i] : parents.A().network.weights[i]);
        }
        // Equal engines prove the scheme made exactly one draw per gene and no more.
        EXPECT_EQ(parents.evolver.randomEngine, replay.engine);
    }

    // Identical parents give the same child whatever the draws.
    parents.B().network = parents.A().network;
    EXPECT_TRUE(SameBits(parents.Cross(CrossoverType::Uniform), Genes(parents.A())));
}

TEST(Crossover, PointTakesATailOfAtLeastTwoGenesFromB)
{
    for (const int32_t inputs : {1, 4})
    {
        Parents parents(inputs, inputs == 1 ? std::vector<int32_t>{} : std::vector<int32_t>{3}, 1);
        const uint32_t w = parents.W(); // 2, then 19
        for (int round = 0; round < 300; ++round)
        {
            Replay replay{parents.evolver.randomEngine};
            // One draw picks the cut in [0, w - 2], and genes from the cut on come from B, so B
            // gives at least two. With w = 2 the cut can only be 0 and the whole child is B's;
            // with w = 19 a cut of 17 takes genes 17 and 18.
            const uint32_t cut = replay.Index(w - 1);
            const std::vector<float> child = parents.Cross(CrossoverType::Point);
            ASSERT_LE(cut, w - 2);
            for (uint32_t i = 0; i < w; ++i)
            {
                const float* source = i >= cut ? parents.B().network.weights : parents.A().network.weights;
                ASSERT_EQ(child[i], source[i]) << cut << " " << i;
            }
            ASSERT_EQ(parents.evolver.randomEngine, replay.engine);
        }
    }
}

TEST(Crossover, TwoPointTakesTheSpanBetweenTheCutsFromB)
{
    Parents parents(4, {3}, 2);
    bool sawEqualCuts = false;
    for (int round = 0; round < 500; ++round)
    {
        Replay replay{parents.evolver.randomEngine};
        // Two draws, each in [0, W - 2], in either order; B's span is [min, max), so equal cuts
        // leave the child all A, and the last gene is always A's.
        const uint32_t first = replay.Index(parents.W() - 1);
        const uint32_t second = replay.Index(parents.W() - 1);
        sawEqualCuts = sawEqualCuts || first == second;
        const std::vector<float> child = parents.Cross(CrossoverType::TwoPoint);
        for (uint32_t i = 0; i < parents.W(); ++i)
        {
            const bool fromB = i >= std::min(first, second) && i < std::max(first, second);
            ASSERT_EQ(child[i], fromB ? parents.B().network.weights[i] : parents.A().network.weights[i]);
        }
        ASSERT_EQ(parents.evolver.randomEngine, replay.engine);
    }
    // Equal cuts occur within the 500 rounds, so the empty-span case was exercised.
    EXPECT_TRUE(sawEqualCuts);
}

TEST(Crossover, ArithmeticSchemesBlendEveryGene)
{
    struct Case
    {
        CrossoverType type;
        float fitnessA;
        float fitnessB;
        float shareOfA;
    };
    // shareOfA is the weight on A's gene: fitnesses 3 and 1 give 3 / (3 + 1) = 0.75; a negative
    // fitness on either side, or two zeros, falls back to an even blend; 2 against 0 copies A.
    const Case cases[] = {
        {CrossoverType::Arithmetic, 3.0f, 1.0f, 0.5f},
        {CrossoverType::ArithmeticProportional, 3.0f, 1.0f, 0.75f},
        {CrossoverType::ArithmeticProportional, -1.0f, 5.0f, 0.5f},
        {CrossoverType::ArithmeticProportional, 5.0f, -1.0f, 0.5f},
        {CrossoverType::ArithmeticProportional, 0.0f, 0.0f, 0.5f},
        {CrossoverType::ArithmeticProportional, 2.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Parents parents(4, {3}, 2);
        parents.A().fitness = c.fitnessA;
        parents.B().fitness = c.fitnessB;
        const std::mt19937 engine = parents.evolver.randomEngine;
        const std::vector<float> child = parents.Cross(c.type);
        for (uint32_t i = 0; i < parents.W(); ++i)
        {
            const float a = parents.A().network.weights[i];
            const float b = parents.B().network.weights[i];
            const float expected = c.type == CrossoverType::Arithmetic
                                       ? (b + a) * 0.5f
                                       : (1.0f - c.shareOfA) * b + c.shareOfA * a;
            // The comparison is exact: with fitnesses 3 and 1, gene 0 must be 0.25 * -1 + 0.75 * 1
            // = 0.5 bit for bit.
            ASSERT_EQ(child[i], expected) << c.fitnessA << " " << c.fitnessB << " " << i;
        }
        // The arithmetic schemes make no random draws.
        EXPECT_EQ(parents.evolver.randomEngine, engine);
    }
}

TEST(Crossover, CustomHandsTheCallbackBothParentsAndTheChild)
{
    Parents parents(4, {3}, 2);
    parents.evolver.crossoverCallback = &RecordingCrossover;
    const std::vector<float> child = parents.Cross(CrossoverType::Custom);
    EXPECT_EQ(seen.childWeights, parents.Child().network.weights);
    EXPECT_EQ(seen.parentA, &parents.A());
    EXPECT_EQ(seen.parentB, &parents.B());
    EXPECT_EQ(seen.weightsA, parents.A().network.weights);
    EXPECT_EQ(seen.weightsB, parents.B().network.weights);
    EXPECT_EQ(child[0], 7.0f);

    parents.evolver.crossoverCallback = nullptr;
    // Without a callback, and for a type value outside the enumeration, Crossover throws
    // std::runtime_error.
    EXPECT_THROW(parents.Cross(CrossoverType::Custom), std::runtime_error);
    EXPECT_THROW(parents.Cross(static_cast<CrossoverType>(-3)), std::runtime_error);
}
