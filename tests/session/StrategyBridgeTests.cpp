// An evolution strategy chosen by the "Algorithm" setting breeds through the session in place
// of the genetic algorithm: its candidates are what the session evaluates, its run is fixed by
// the seed whatever the thread count, and it learns.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/EvolutionSession.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"
#include "session/GenerationRun.h"
#include "session/RunFile.h"
#include "session/StrategyBridge.h"
#include "strategies/CmaEs.h"
#include "strategies/OpenAiEs.h"
#include "strategies/Snes.h"
#include "support/AllocationCount.h"

namespace
{
void Build(EvolutionSession& session, Algorithm algorithm, int population, bool multithread,
           const std::vector<int>& hidden = {})
{
    session.SelectGame(FindGame("PoleBalancer")->index);
    Settings settings = session.settings;
    settings.algorithm = static_cast<int>(algorithm);
    settings.population = population;
    settings.maxTime = 10.0f;
    settings.multithreadEpisodes = multithread;
    if (!hidden.empty())
    {
        settings.hiddenLayerCount = static_cast<int>(hidden.size());
        settings.hiddenLayerSizes = hidden;
    }
    session.ChangeSettings(settings);
    session.BuildPopulation();
}

// Every organism's fitness, generation after generation.
std::vector<std::vector<float>> History(Algorithm algorithm, uint32_t seed, bool multithread, int generations,
                                        const std::vector<int>& hidden = {})
{
    EvolutionSession session(seed);
    Build(session, algorithm, 100, multithread, hidden);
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
        // Two layers of 50: the strategy's sums are cut into several chunks of weights, spread
        // over the session's workers; a sum that depended on them would change the run.
        const std::vector<int> wide = {50, 50};
        EXPECT_EQ(History(algorithm, 11, true, 4, wide), History(algorithm, 11, false, 4, wide));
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

// The strategy and its buffers are made with the population, so that the memory a run states
// covers them: from the first generation on, telling and asking allocates nothing, whatever the
// strategy, and the strategy in use is the one whose memory was stated.
TEST(StrategyBridge, TheStrategyIsMadeWithThePopulationAndTheGenerationsAllocateNothing)
{
    for (const Algorithm algorithm : kStrategies)
    {
        SCOPED_TRACE(static_cast<int>(algorithm));
        EvolutionSession session(4);
        Build(session, algorithm, 100, false);
        const size_t stated = session.optimizer->MemoryBytes();
        EXPECT_GT(stated, 100u * session.evolver.organisms[0].network.weightCount * sizeof(float));
        EXPECT_EQ(session.optimizer->StrategyInUse(), nullptr);
        session.evolver.RunGeneration();
        for (int g = 0; g < 3; ++g)
        {
            AllocationCounter::allocations = 0;
            AllocationCounter::counting = true;
            StrategyBridge::NextPopulation(&session.evolver);
            AllocationCounter::counting = false;
            EXPECT_EQ(AllocationCounter::allocations, 0) << "generation " << g;
        }
        ASSERT_NE(session.optimizer->StrategyInUse(), nullptr);
        EXPECT_EQ(session.optimizer->MemoryBytes(), stated);
    }
}

// A strategy's rows of the settings table are what it is built with: the sigma each starts
// from is the row's, and a rate changes the run.
TEST(StrategyBridge, TheStrategysRowsReachTheStrategy)
{
    const auto built = [](Algorithm algorithm, void (*change)(Settings&)) {
        auto session = std::make_unique<EvolutionSession>(21);
        Build(*session, algorithm, 100, false);
        Settings settings = session->settings;
        change(settings);
        session->ChangeSettings(settings);
        session->BuildPopulation();
        session->evolver.RunGeneration();
        StrategyBridge::NextPopulation(&session->evolver);
        return session;
    };
    const auto cma = built(Algorithm::CmaEs, [](Settings& s) { s.cmaEsSigma = 0.125f; });
    const auto* cmaEs = dynamic_cast<const CmaEs*>(static_cast<StrategyBridge*>(cma->evolver.config.optimizerState)->StrategyInUse());
    ASSERT_NE(cmaEs, nullptr);
    EXPECT_EQ(cmaEs->Sigma(), 0.125);

    const auto openAi = built(Algorithm::OpenAiEs, [](Settings& s) { s.openAiEsSigma = 0.25f; });
    const auto* openAiEs = dynamic_cast<const OpenAiEs*>(static_cast<StrategyBridge*>(openAi->evolver.config.optimizerState)->StrategyInUse());
    ASSERT_NE(openAiEs, nullptr);
    EXPECT_EQ(openAiEs->Sigma(), 0.25f);

    const auto snes = built(Algorithm::Snes, [](Settings& s) { s.snesSigma = 0.375f; });
    const auto* snesStrategy = dynamic_cast<const Snes*>(static_cast<StrategyBridge*>(snes->evolver.config.optimizerState)->StrategyInUse());
    ASSERT_NE(snesStrategy, nullptr);
    for (uint32_t i = 0; i < snesStrategy->Dimension(); ++i)
        EXPECT_EQ(snesStrategy->Sigmas()[i], 0.375f);

    // A learning rate is not seen in the first candidates but in the generations after.
    const auto fitnesses = [](void (*change)(Settings&)) {
        EvolutionSession session(21);
        Build(session, Algorithm::Snes, 100, false);
        Settings settings = session.settings;
        change(settings);
        session.ChangeSettings(settings);
        session.BuildPopulation();
        std::vector<float> all;
        for (int g = 0; g < 4; ++g)
        {
            session.evolver.RunGeneration();
            for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
                all.push_back(session.evolver.organisms[i].fitness);
        }
        return all;
    };
    const auto byDefault = fitnesses([](Settings&) {});
    EXPECT_NE(fitnesses([](Settings& s) { s.snesMeanLearningRate = 0.25f; }), byDefault);
    EXPECT_NE(fitnesses([](Settings& s) { s.snesSigmaLearningRate = 0.5f; }), byDefault);
    EXPECT_EQ(fitnesses([](Settings& s) { s.openAiEsLearningRate = 0.5f; }), byDefault) << "another strategy's row";
}

// The run file keeps a strategy's rows: a resumed run builds the same strategy.
TEST(StrategyBridge, ARunFileKeepsTheStrategysRows)
{
    EvolutionSession session(9);
    Build(session, Algorithm::OpenAiEs, 100, false);
    Settings settings = session.settings;
    settings.openAiEsSigma = 0.125f;
    settings.openAiEsLearningRate = 0.0625f;
    settings.openAiEsWeightDecay = 0.0f;
    session.ChangeSettings(settings);
    session.BuildPopulation();
    session.evolver.RunGeneration();
    const std::vector<GenerationRecord> history = {SummariseGeneration(session, 0.0f)};
    const std::string path = testing::TempDir() + "strategy-rows.run";
    ASSERT_EQ(SaveRunFile(path, CaptureRun(session, history)), "");
    RunSnapshot snapshot;
    ASSERT_EQ(LoadRunFile(path, snapshot), "");
    EXPECT_EQ(snapshot.settings, settings);
    std::remove(path.c_str());
}

// The window states CMA-ES's covariance for the network's weight count: full up to its limit.
TEST(StrategyBridge, CovarianceModeFollowsTheWeightCount)
{
    EXPECT_EQ(NetworkWeightCount(5, {6}, 1), 43u);     // FlappyBird's default network
    EXPECT_EQ(NetworkWeightCount(4, {8}, 2), 58u);     // NeuralNetwork.h's example
    const uint32_t limit = DefaultCmaEsConfig(1).fullCovarianceLimit;
    EXPECT_STREQ(CmaEsCovarianceName(43), "full");
    EXPECT_STREQ(CmaEsCovarianceName(limit), "full");
    EXPECT_STREQ(CmaEsCovarianceName(limit + 1), "diagonal");
    EXPECT_STREQ(CmaEsCovarianceName(NetworkWeightCount(5, {100, 100, 100, 100, 100}, 1)), "diagonal");
    // The strategy the bridge builds agrees.
    for (const auto& [hidden, mode] : {std::pair{std::vector<int>{6}, CmaEs::Mode::Full},
                                       std::pair{std::vector<int>{100, 100, 100}, CmaEs::Mode::Diagonal}})
    {
        EvolutionSession session(3);
        Build(session, Algorithm::CmaEs, 100, false);
        Settings settings = session.settings;
        settings.hiddenLayerCount = static_cast<int>(hidden.size());
        settings.hiddenLayerSizes = hidden;
        session.ChangeSettings(settings);
        session.BuildPopulation();
        session.evolver.RunGeneration();
        StrategyBridge::NextPopulation(&session.evolver);
        const auto* cma = dynamic_cast<const CmaEs*>(
            static_cast<StrategyBridge*>(session.evolver.config.optimizerState)->StrategyInUse());
        ASSERT_NE(cma, nullptr);
        EXPECT_EQ(cma->CovarianceMode(), mode);
        EXPECT_STREQ(cma->ModeName(),
                     CmaEsCovarianceName(NetworkWeightCount(session.game->GetInputCount(), hidden,
                                                            session.game->GetOutputCount())));
    }
}
