#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

using evolver_test::Replay;
using evolver_test::SetFitnesses;
using evolver_test::SmallConfig;

namespace
{
struct Population
{
    explicit Population(uint32_t size) : network(2, {}, 1), evolver(SmallConfig(network, size)) {}

    uint32_t IndexOf(const Organism& organism) const
    {
        return static_cast<uint32_t>(&organism - evolver.organisms);
    }

    NeuralNetwork network;
    NetworkEvolver evolver;
};

float Offset(const std::vector<float>& fitnesses)
{
    float worst = fitnesses[0];
    for (float f : fitnesses)
    {
        worst = f < worst ? f : worst;
    }
    return -(worst < 0.0f ? worst : 0.0f);
}
} // namespace

TEST(ProportionalSelection, AcceptsInProportionToFitnessOverTheBest)
{
    Population population(4);
    SetFitnesses(population.evolver, {0.0f, 0.0f, 4.0f, 1.0f});
    for (int pick = 0; pick < 200; ++pick)
    {
        // Candidates are drawn below N - 1: organism 3 is never one, 0 and 1 never pass.
        ASSERT_EQ(population.IndexOf(population.evolver.SelectProportional(0.0f)), 2u);
    }
}

// Stochastic acceptance: a candidate drawn uniformly below N - 1 is accepted with probability
// (offset + fitness) / (offset + best), so each candidate is picked in proportion to its
// offset fitness among the candidates. The expected shares are worked out by hand.
TEST(ProportionalSelection, PicksEachCandidateInProportionToItsOffsetFitness)
{
    struct Case
    {
        std::vector<float> fitnesses; // the last organism is never a candidate
        std::vector<double> shares;   // of candidates 0 .. N - 2
    };
    const Case cases[] = {
        // Offset 0, best 9 (not a candidate): weights 1, 3, 0 of 4.
        {{1.0f, 3.0f, 0.0f, 9.0f}, {0.25, 0.75, 0.0}},
        // Worst -2 gives offset 2: weights 0, 2, 4 of 6.
        {{-2.0f, 0.0f, 2.0f, 5.0f}, {0.0, 1.0 / 3.0, 2.0 / 3.0}},
        // Every weight 2 after the offset: uniform over the three candidates.
        {{-1.0f, -1.0f, -1.0f, -3.0f}, {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}},
    };
    constexpr int kPicks = 60000;
    for (const Case& c : cases)
    {
        Population population(static_cast<uint32_t>(c.fitnesses.size()));
        SetFitnesses(population.evolver, c.fitnesses);
        const float offset = Offset(c.fitnesses);
        std::vector<int> counts(c.fitnesses.size(), 0);
        for (int pick = 0; pick < kPicks; ++pick)
            ++counts[population.IndexOf(population.evolver.SelectProportional(offset))];
        for (size_t i = 0; i < c.shares.size(); ++i)
            EXPECT_NEAR(counts[i] / double(kPicks), c.shares[i], 0.01) << "candidate " << i;
        EXPECT_EQ(counts.back(), 0);
    }
}

// Best + offset 0: every candidate would be refused by a ratio of 0 / 0, so the first one drawn
// is taken at once, on one index draw and one acceptance draw.
TEST(ProportionalSelection, AllZeroAfterTheOffsetTakesTheFirstCandidateOnTwoDraws)
{
    for (const std::vector<float>& fitnesses :
         std::vector<std::vector<float>>{{0.0f, 0.0f, 0.0f}, {-2.0f, -2.0f, -2.0f, -2.0f}})
    {
        Population population(static_cast<uint32_t>(fitnesses.size()));
        NetworkEvolver& evolver = population.evolver;
        SetFitnesses(evolver, fitnesses);
        std::mt19937 engine = evolver.randomEngine;
        constexpr int kPicks = 30000;
        std::vector<int> counts(fitnesses.size(), 0);
        for (int pick = 0; pick < kPicks; ++pick)
            ++counts[population.IndexOf(evolver.SelectProportional(Offset(fitnesses)))];
        const double share = 1.0 / static_cast<double>(fitnesses.size() - 1);
        for (size_t i = 0; i + 1 < fitnesses.size(); ++i)
            EXPECT_NEAR(counts[i] / double(kPicks), share, 0.015) << "candidate " << i;
        EXPECT_EQ(counts.back(), 0);
        engine.discard(2 * kPicks);
        EXPECT_EQ(evolver.randomEngine, engine);
    }
}

TEST(ProportionalSelection, EndsWhenOnlyTheExcludedLastOrganismCouldPass)
{
    // No candidate could pass but by a draw of exactly 0; the pick takes the candidate in hand.
    for (const std::vector<float>& fitnesses : std::vector<std::vector<float>>{
             {0.0f, 4.0f}, {0.0f, 0.0f, 0.0f, 5.0f}, {-1.0f, -1.0f, -1.0f, 3.0f}})
    {
        Population population(static_cast<uint32_t>(fitnesses.size()));
        SetFitnesses(population.evolver, fitnesses);
        const float offset = Offset(fitnesses);
        for (int pick = 0; pick < 20; ++pick)
        {
            const uint32_t index = population.IndexOf(population.evolver.SelectProportional(offset));
            EXPECT_LT(index, population.evolver.generationSize - 1);
        }
    }
}

TEST(RankedSelection, ChoosesRanksWithLinearlyFallingOdds)
{
    Population population(3);
    NetworkEvolver& evolver = population.evolver;
    SetFitnesses(evolver, {1.0f, 3.0f, 2.0f}); // ranks: organism 1, 2, 0
    const float step = 2.0f / (3.0f * 4.0f);
    std::mt19937 engine = evolver.randomEngine;

    constexpr int kPicks = 60000;
    int counts[3] = {0, 0, 0};
    for (int pick = 0; pick < kPicks; ++pick)
    {
        ++counts[population.IndexOf(evolver.SelectRanked(step))];
    }
    EXPECT_NEAR(counts[1] / double(kPicks), 1.0 / 2.0, 0.01);
    EXPECT_NEAR(counts[2] / double(kPicks), 1.0 / 3.0, 0.01);
    EXPECT_NEAR(counts[0] / double(kPicks), 1.0 / 6.0, 0.01);
    engine.discard(kPicks); // one draw per pick
    EXPECT_EQ(evolver.randomEngine, engine);
}

TEST(RankedSelection, FallsToTheWorstWhenTheSumStaysShort)
{
    Population population(4);
    SetFitnesses(population.evolver, {4.0f, 3.0f, 2.0f, 1.0f});
    // A step too small for the sum ever to reach a draw: only the fallback can answer.
    for (int pick = 0; pick < 50; ++pick)
    {
        EXPECT_EQ(population.IndexOf(population.evolver.SelectRanked(1e-12f)), 3u);
    }
}

TEST(TournamentSelection, TakesTheBestTwoOfOneCandidateList)
{
    struct Case
    {
        float fitnesses[3]; // of the candidates in draw order
        int parentA;        // position in the candidate list
        int parentB;
    };
    const Case cases[] = {
        {{2.0f, 5.0f, 5.0f}, 2, 1}, // among equals the later candidate wins
        {{5.0f, 2.0f, 3.0f}, 0, 2},
        {{1.0f, 2.0f, 3.0f}, 2, 1},
        {{-1.0f, -3.0f, -2.0f}, 0, 0}, // negatives never displace the starting values
        {{-1.0f, 4.0f, -2.0f}, 1, 0},
    };
    for (const Case& c : cases)
    {
        // Find an engine state whose three candidates are distinct organisms.
        Population population(8);
        NetworkEvolver& evolver = population.evolver;
        evolver.config.tournamentSize = 3;
        uint32_t candidates[3];
        for (;;)
        {
            Replay replay{evolver.randomEngine};
            for (uint32_t& candidate : candidates)
            {
                candidate = replay.Index(7);
            }
            if (candidates[0] != candidates[1] && candidates[1] != candidates[2] &&
                candidates[0] != candidates[2])
            {
                break;
            }
            evolver.randomEngine.discard(1);
        }
        for (uint32_t i = 0; i < 8; ++i)
        {
            evolver.organisms[i].fitness = 100.0f; // not in the list: must not matter
        }
        for (int k = 0; k < 3; ++k)
        {
            evolver.organisms[candidates[k]].fitness = c.fitnesses[k];
        }
        std::mt19937 engine = evolver.randomEngine;

        Organism* parentA = nullptr;
        Organism* parentB = nullptr;
        evolver.SelectTournament(parentA, parentB);
        EXPECT_EQ(parentA, &evolver.organisms[candidates[c.parentA]]);
        EXPECT_EQ(parentB, &evolver.organisms[candidates[c.parentB]]);
        engine.discard(3);
        EXPECT_EQ(evolver.randomEngine, engine);
    }
}

TEST(TournamentSelection, NeverDrawsTheLastOrganism)
{
    Population population(5);
    NetworkEvolver& evolver = population.evolver;
    evolver.config.tournamentSize = 20;
    SetFitnesses(evolver, {1.0f, 2.0f, 3.0f, 4.0f, 100.0f});
    for (int pick = 0; pick < 200; ++pick)
    {
        Organism* parentA = nullptr;
        Organism* parentB = nullptr;
        evolver.SelectTournament(parentA, parentB);
        ASSERT_NE(parentA, &evolver.organisms[4]);
        ASSERT_NE(parentB, &evolver.organisms[4]);
    }
}

namespace
{
// Alternates between organisms 1 and 2, so the first call of each child gives 1 and the second 2.
uint32_t customPicks = 0;
void AlternatingParent(Organism* organisms, Organism** parent)
{
    *parent = &organisms[1 + customPicks % 2];
    ++customPicks;
}
} // namespace

TEST(CustomSelection, FirstCallGivesParentAAndSecondParentB)
{
    Population population(4);
    NetworkEvolver& evolver = population.evolver;
    evolver.config.selectionType = SelectionType::Custom;
    evolver.selectionCallback = &AlternatingParent;
    evolver.config.crossoverType = CrossoverType::Point;
    evolver.config.mutationRate = 0.0f;
    evolver.config.elitePercent = 0.0f;
    evolver.RunGeneration();
    const std::vector<float> a = evolver_test::Genes(evolver.organisms[1]);
    const std::vector<float> b = evolver_test::Genes(evolver.organisms[2]);
    Replay replay{evolver.randomEngine};
    customPicks = 0;

    evolver.CreateNextGeneration();

    EXPECT_EQ(customPicks, 8u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t cut = replay.Index(static_cast<uint32_t>(a.size()) - 1);
        std::vector<float> expected = a;
        std::copy(b.begin() + cut, b.end(), expected.begin() + cut);
        EXPECT_TRUE(evolver_test::SameBits(evolver_test::Genes(evolver.organisms[i]), expected)) << i;
    }
}
