// An evolution strategy chosen by the "Algorithm" setting breeds through the session in place
// of the genetic algorithm: its candidates are what the session evaluates, its run is fixed by
// the seed whatever the thread count, and it learns.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/EvolutionSession.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"
#include "session/GenerationRun.h"
#include "session/RunFile.h"
#include "session/StrategyBridge.h"
#include "support/AllocationCount.h"

namespace
{
void Build(EvolutionSession& session, Algorithm algorithm, int population, bool multithread)
{
    session.SelectGame(FindGame("PoleBalancer")->index);
    Settings settings = session.settings;
    settings.algorithm = static_cast<int>(algorithm);
    settings.population = population;
    settings.maxTime = 10.0f;
    settings.multithreadEpisodes = multithread;
    session.ChangeSettings(settings);
    session.BuildPopulation();
}

// Every organism's fitness, generation after generation.
std::vector<std::vector<float>> History(Algorithm algorithm, uint32_t seed, bool multithread, int generations)
{
    EvolutionSession session(seed);
    Build(session, algorithm, 100, multithread);
    std::vector<std::vector<float>> history;
    for (int g = 0; g < generations; ++g)
    {
        session.evolver.RunGeneration();
        std::vector<float>& fitness = history.emplace_back();
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
            fitness.push_back(session.evolver.organisms[i].fitness);
    }
    return history;
}

float Best(const std::vector<float>& fitness)
{
    return *std::max_element(fitness.begin(), fitness.end());
}

constexpr Algorithm kStrategies[] = {Algorithm::CmaEs, Algorithm::OpenAiEs, Algorithm::Snes};
} // namespace

TEST(StrategyBridge, TheGeneticAlgorithmKeepsItsOwnBreeding)
{
    EvolutionSession session(5);
    Build(session, Algorithm::GA, 100, false);
    EXPECT_EQ(session.optimizer, nullptr);
    EXPECT_EQ(session.evolver.config.nextPopulation, nullptr);
}

TEST(StrategyBridge, EachStrategyLearnsTheSameRunOnAnyThreadCount)
{
    for (const Algorithm algorithm : kStrategies)
    {
        SCOPED_TRACE(static_cast<int>(algorithm));
        const auto single = History(algorithm, 11, false, 12);
        const auto pooled = History(algorithm, 11, true, 12);
        EXPECT_EQ(single, pooled);
        EXPECT_EQ(History(algorithm, 11, false, 12), single);
        // Another seed is another run.
        EXPECT_NE(History(algorithm, 12, false, 12), single);
        // Learning: the later generations beat the random generation 0's best.
        float later = -1.0f;
        for (size_t g = 6; g < single.size(); ++g)
            later = std::max(later, Best(single[g]));
        EXPECT_GT(later, Best(single[0]));
    }
}

// OpenAI-ES with an odd population asks for its mean as the last candidate: the first mean
// is the best network of generation 0, in the network's own weight order, and replayed on the
// same start state it scores that network's fitness again.
TEST(StrategyBridge, TheFirstMeanIsGenerationZerosBestAndCandidatesGoToTheirOrganisms)
{
    EvolutionSession session(3);
    Build(session, Algorithm::OpenAiEs, 101, false);
    ASSERT_TRUE(session.settings.constantSeed);
    session.evolver.RunGeneration();
    uint32_t best = 0;
    for (uint32_t i = 1; i < session.evolver.generationSize; ++i)
        if (session.evolver.organisms[i].fitness > session.evolver.organisms[best].fitness)
            best = i;
    const NeuralNetwork& network = session.evolver.organisms[best].network;
    const std::vector<float> bestWeights(network.weights, network.weights + network.weightCount);
    const float bestFitness = session.evolver.organisms[best].fitness;

    session.evolver.RunGeneration();
    const Strategy* strategy = session.optimizer->StrategyInUse();
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->Dimension(), network.weightCount);
    EXPECT_EQ(strategy->PopulationSize(), 101u);
    const Organism& centre = session.evolver.organisms[100];
    EXPECT_EQ(std::vector<float>(centre.network.weights, centre.network.weights + centre.network.weightCount),
              bestWeights);
    EXPECT_EQ(centre.fitness, bestFitness);
    // The mirrored pair 0 and 1 straddles the mean.
    const Organism& plus = session.evolver.organisms[0];
    const Organism& minus = session.evolver.organisms[1];
    for (uint32_t w = 0; w < network.weightCount; ++w)
        EXPECT_FLOAT_EQ(plus.network.weights[w] - bestWeights[w], bestWeights[w] - minus.network.weights[w]);
}

// The strategy and its buffers are made once, at the first call; telling and asking after that
// allocates nothing, whatever the strategy.
TEST(StrategyBridge, LaterGenerationsAllocateNothingInTheStrategy)
{
    for (const Algorithm algorithm : kStrategies)
    {
        SCOPED_TRACE(static_cast<int>(algorithm));
        EvolutionSession session(4);
        Build(session, algorithm, 100, false);
        session.evolver.RunGeneration();
        StrategyBridge::NextPopulation(&session.evolver); // builds the strategy
        for (int g = 0; g < 3; ++g)
        {
            AllocationCounter::allocations = 0;
            AllocationCounter::counting = true;
            StrategyBridge::NextPopulation(&session.evolver);
            AllocationCounter::counting = false;
            EXPECT_EQ(AllocationCounter::allocations, 0) << "generation " << g;
        }
    }
}
