#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "tests/session/CountingGame.h"

namespace
{
constexpr uint32_t kSeed = 12345;

// A session playing a CountingGame, population 100, short episodes.
class SessionTest : public ::testing::Test
{
protected:
    EvolutionSession session{kSeed};
    CountingGame* game = nullptr;

    void SetUp() override
    {
        auto counting = std::make_unique<CountingGame>();
        game = counting.get();
        game->episodeLength = 20;
        session.ReplaceGame(1, std::move(counting));
        session.population = 100;
    }
};

void ExpectSameFitness(const NetworkEvolver& a, const NetworkEvolver& b)
{
    ASSERT_EQ(a.generationSize, b.generationSize);
    for (uint32_t i = 0; i < a.generationSize; ++i)
        EXPECT_EQ(a.organisms[i].fitness, b.organisms[i].fitness) << "organism " << i;
}
} // namespace

TEST_F(SessionTest, BuildMakesOnePackPerOrganismAndAGenerationZeroEvolver)
{
    session.population = 200;
    session.BuildPopulation();

    ASSERT_TRUE(session.evolver.initiated);
    EXPECT_EQ(session.evolver.generationSize, 200u);
    EXPECT_EQ(session.organismPacks.size(), 200u);
    for (const auto& pack : session.organismPacks)
        EXPECT_NE(dynamic_cast<CountingGame::CountingPack*>(pack.get()), nullptr);
    EXPECT_EQ(session.evolver.generation, 0u);
    EXPECT_EQ(session.evolver.userData, &session);
    EXPECT_EQ(game->resetStartStateCalls, 1);
}

TEST_F(SessionTest, ASecondBuildReplacesEveryPackOfTheFirst)
{
    const int otherPacks = CountingGame::CountingPack::liveCount;
    session.population = 300;
    session.BuildPopulation();
    session.population = 200;
    session.BuildPopulation();

    EXPECT_EQ(session.organismPacks.size(), 200u);
    EXPECT_EQ(CountingGame::CountingPack::liveCount - otherPacks, 200);
    session.DiscardPopulation();
    EXPECT_EQ(CountingGame::CountingPack::liveCount, otherPacks);
    EXPECT_FALSE(session.evolver.initiated);
}

TEST_F(SessionTest, ConfigurationFollowsTheSettings)
{
    session.hiddenLayerSizes = {4, 5};
    session.hiddenLayerCount = 2;
    session.maxSteps = 700;
    session.elitePercent = 0.25f;
    session.mutationRate = 0.5f;
    session.mutationType = 1;
    session.crossoverType = 4;
    session.selectionType = 1;
    session.multithreadEpisodes = false;
    session.constantSeed = false;
    session.BuildPopulation();

    const NetworkEvolver& evolver = session.evolver;
    EXPECT_EQ(evolver.maxSteps, 700u);
    EXPECT_EQ(evolver.elitePercent, 0.25f);
    EXPECT_EQ(evolver.mutationRate, 0.5f);
    EXPECT_EQ(evolver.mutationScale, 1.0f);
    EXPECT_EQ(evolver.threadCount, 10u);
    EXPECT_EQ(evolver.tournamentSize, 5u);
    EXPECT_EQ(evolver.mutationType, MutationType::Add);
    EXPECT_EQ(evolver.crossoverType, CrossoverType::ArithmeticProportional);
    EXPECT_EQ(evolver.selectionType, SelectionType::Ranked);
    EXPECT_FALSE(evolver.multithreadEpisodes);
    EXPECT_FALSE(evolver.keepEliteFitness);
    EXPECT_EQ(evolver.inputCount, 2u);
    EXPECT_EQ(evolver.outputCount, 1u);
    // 2 inputs -> 4 -> 5 -> 1 output.
    EXPECT_EQ(evolver.organisms[0].network.layerCount, 3u);
    EXPECT_EQ(evolver.organisms[0].network.weightCount, (2u + 1) * 4 + (4u + 1) * 5 + (5u + 1) * 1);
}

TEST_F(SessionTest, RatesAreClampedToTheUnitRangeAndNotANumberPassesUnchanged)
{
    struct Case
    {
        float setting;
        float passed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.4f, 0.4f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    const NeuralNetwork templateNetwork(2, {3}, 1);
    for (const Case& c : cases)
    {
        session.elitePercent = c.setting;
        session.mutationRate = c.setting;
        const EvolverConfig config = session.MakeEvolverConfig(templateNetwork);
        EXPECT_EQ(config.elitePercent, c.passed) << c.setting;
        EXPECT_EQ(config.mutationRate, c.passed) << c.setting;
        session.ApplyElitePercent();
        session.ApplyMutationRate();
        EXPECT_EQ(session.evolver.elitePercent, c.passed) << c.setting;
        EXPECT_EQ(session.evolver.mutationRate, c.passed) << c.setting;
    }
    session.elitePercent = nan;
    session.mutationRate = nan;
    const EvolverConfig config = session.MakeEvolverConfig(templateNetwork);
    EXPECT_TRUE(std::isnan(config.elitePercent));
    EXPECT_TRUE(std::isnan(config.mutationRate));
}

TEST_F(SessionTest, MaxTimeGivesTheStepLimit)
{
    struct Case
    {
        float maxTime;
        int maxSteps;
        uint32_t evolverMaxSteps;
    };
    const Case cases[] = {{10.0f, 500, 500u}, {60.0f, 3000, 3000u}, {180.0f, 9000, 9000u},
                          {0.01f, 0, 1u}};
    session.BuildPopulation();
    for (const Case& c : cases)
    {
        session.maxTime = c.maxTime;
        session.ApplyMaxTime();
        EXPECT_EQ(session.maxSteps, c.maxSteps) << c.maxTime;
        EXPECT_EQ(session.evolver.maxSteps, c.evolverMaxSteps) << c.maxTime;
    }
}

TEST_F(SessionTest, OperatorsAndThreadingFollowLive)
{
    session.BuildPopulation();
    session.mutationType = 1;
    session.ApplyMutationType();
    session.crossoverType = 2;
    session.ApplyCrossoverType();
    session.selectionType = 1;
    session.ApplySelectionType();
    session.multithreadEpisodes = false;
    session.ApplyMultithreadEpisodes();
    EXPECT_EQ(session.evolver.mutationType, MutationType::Add);
    EXPECT_EQ(session.evolver.crossoverType, CrossoverType::TwoPoint);
    EXPECT_EQ(session.evolver.selectionType, SelectionType::Ranked);
    EXPECT_FALSE(session.evolver.multithreadEpisodes);
}

TEST_F(SessionTest, ConstantSeedOffStopsKeepingEliteFitnessAtOnceAndOnOnlyAfterTheNextEvaluation)
{
    session.constantSeed = true;
    session.BuildPopulation();
    EXPECT_TRUE(session.evolver.keepEliteFitness);

    session.constantSeed = false;
    session.ApplyConstantSeed();
    EXPECT_FALSE(session.evolver.keepEliteFitness);
    EXPECT_FALSE(session.evolver.keepEliteFitnessPending);

    session.constantSeed = true;
    session.ApplyConstantSeed();
    EXPECT_FALSE(session.evolver.keepEliteFitness);
    EXPECT_TRUE(session.evolver.keepEliteFitnessPending);
}

TEST_F(SessionTest, StartStateIsDrawnOnceWithConstantSeedAndBeforeEveryGenerationWithout)
{
    struct Case
    {
        bool constantSeed;
        int callsAfterBuildThenEachGeneration[4];
    };
    const Case cases[] = {{true, {1, 2, 2, 2}}, {false, {1, 2, 3, 4}}};
    for (const Case& c : cases)
    {
        SetUp();
        session.constantSeed = c.constantSeed;
        session.BuildPopulation();
        EXPECT_EQ(game->resetStartStateCalls, c.callsAfterBuildThenEachGeneration[0]);
        for (int generation = 1; generation <= 3; ++generation)
        {
            session.evolver.RunGeneration();
            EXPECT_EQ(game->resetStartStateCalls, c.callsAfterBuildThenEachGeneration[generation])
                << "constant seed " << c.constantSeed << ", generation " << generation;
        }
    }
}

TEST_F(SessionTest, EveryOrganismStartsFromTheSameStartState)
{
    session.BuildPopulation();
    session.evolver.RunGeneration();
    const auto& start = static_cast<const CountingGame::CountingPack&>(game->GetStartPack());
    for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
    {
        const auto& pack = static_cast<const CountingGame::CountingPack&>(*session.organismPacks[i]);
        EXPECT_EQ(pack.startValue, start.startValue);
        EXPECT_EQ(pack.counter, game->episodeLength); // each pack played its own whole episode
        EXPECT_EQ(session.evolver.organisms[i].steps, static_cast<uint32_t>(game->episodeLength));
    }
}

namespace
{
// Records the progress that the episodes reported before FinishEpisodes completes it.
float progressBeforeFinish = -1.0f;
void RecordProgressThenFinish(NetworkEvolver* evolver, Organism* organisms)
{
    progressBeforeFinish =
        static_cast<EvolutionSession*>(evolver->userData)->generationProgress.load();
    EvolutionSession::FinishEpisodes(evolver, organisms);
}
} // namespace

TEST_F(SessionTest, ProgressCountsEveryEndedEpisodeOnceAndSkipsKeptElites)
{
    struct Case
    {
        int episodeLength; // 0: the game never ends an episode; the step limit does
        bool multithread;
    };
    const Case cases[] = {{20, false}, {20, true}, {0, false}, {0, true}};
    for (const Case& c : cases)
    {
        SetUp();
        game->episodeLength = c.episodeLength;
        session.maxSteps = 50;
        session.multithreadEpisodes = c.multithread;
        session.constantSeed = true;
        session.elitePercent = 0.2f;
        session.BuildPopulation();
        session.evolver.postEvaluationCallback = RecordProgressThenFinish;

        session.evolver.RunGeneration();
        EXPECT_NEAR(progressBeforeFinish, 1.0f, 1e-4f) << c.episodeLength << " " << c.multithread;
        EXPECT_EQ(session.generationProgress.load(), 1.0f);
        EXPECT_EQ(session.completedGenerations.load(), 1u);

        // The 20 elites keep their fitness and are not played again: they report nothing.
        session.evolver.RunGeneration();
        EXPECT_NEAR(progressBeforeFinish, 0.8f, 1e-4f) << c.episodeLength << " " << c.multithread;
        EXPECT_EQ(session.generationProgress.load(), 1.0f);
        EXPECT_EQ(session.completedGenerations.load(), 2u);
    }
}

TEST_F(SessionTest, EpisodesOnWorkerThreadsScoreLikeEpisodesOnOneThread)
{
    EvolutionSession single{kSeed};
    auto singleGame = std::make_unique<CountingGame>();
    singleGame->episodeLength = 20;
    single.ReplaceGame(1, std::move(singleGame));
    single.population = 100;
    single.multithreadEpisodes = false;
    single.BuildPopulation();

    session.multithreadEpisodes = true;
    session.BuildPopulation();

    for (int generation = 0; generation < 3; ++generation)
    {
        single.evolver.RunGeneration();
        session.evolver.RunGeneration();
        ExpectSameFitness(single.evolver, session.evolver);
    }
}

TEST_F(SessionTest, AbandoningEndsEveryEpisodeAtItsNextStep)
{
    game->episodeLength = 0;
    session.maxSteps = 3000;
    session.BuildPopulation();
    session.abandonGeneration = true;
    session.evolver.RunGeneration();
    for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        EXPECT_EQ(session.evolver.organisms[i].steps, 1u);

    // A new population plays whole episodes again.
    session.BuildPopulation();
    EXPECT_FALSE(session.abandonGeneration);
    session.maxSteps = 30;
    session.BuildPopulation();
    session.evolver.RunGeneration();
    EXPECT_EQ(session.evolver.organisms[0].steps, 30u);
}

TEST_F(SessionTest, ReplacingTheGameDropsThePopulationAndInstallsTheDefaultTopology)
{
    session.hiddenLayerSizes = {7, 8, 9};
    session.hiddenLayerCount = 3;
    session.BuildPopulation();
    const int otherPacks = CountingGame::CountingPack::liveCount - 100;

    session.ReplaceGame(2, std::make_unique<CountingGame>());
    EXPECT_EQ(session.gameIndex, 2);
    EXPECT_FALSE(session.evolver.initiated);
    EXPECT_TRUE(session.organismPacks.empty());
    EXPECT_EQ(session.hiddenLayerSizes, std::vector<int>{3});
    EXPECT_EQ(session.hiddenLayerCount, 1);
    // The old game's packs are gone; the new game holds only its own start pack.
    EXPECT_EQ(CountingGame::CountingPack::liveCount, otherPacks);
}

TEST(GameTableTest, RowsAreInIndexOrderWithTheirComboTexts)
{
    const char* names[] = {"FlappyBird", "PoleBalancer", "Snake", "Racer"};
    const auto table = GameTable();
    ASSERT_FALSE(table.empty());
    for (size_t position = 0; position < table.size(); ++position)
    {
        const GameEntry& entry = table[position];
        ASSERT_GE(entry.index, 0);
        ASSERT_LT(entry.index, 4);
        EXPECT_STREQ(entry.comboText, names[entry.index]);
        if (position > 0)
        {
            EXPECT_GT(entry.index, table[position - 1].index);
        }
        EXPECT_EQ(FindGame(entry.index), &entry);
        EXPECT_EQ(FindGame(entry.comboText), &entry);
    }
    EXPECT_NE(FindGame(StartupGameIndex()), nullptr);
    EXPECT_EQ(FindGame(4), nullptr);
    EXPECT_EQ(FindGame(-1), nullptr);
    EXPECT_EQ(FindGame("Pong"), nullptr);
}

// The "Network" window labels neuron k with name k: a missing, extra or repeated name would
// put a label on the wrong neuron.
TEST(GameTableTest, EveryInputAndOutputHasItsOwnName)
{
    for (const GameEntry& entry : GameTable())
    {
        const std::unique_ptr<GameSystem> game = entry.create();
        EXPECT_EQ(entry.inputNames.size(), static_cast<size_t>(game->GetInputCount())) << entry.comboText;
        EXPECT_EQ(entry.outputNames.size(), static_cast<size_t>(game->GetOutputCount())) << entry.comboText;
        for (std::span<const char* const> names : {entry.inputNames, entry.outputNames})
        {
            for (size_t i = 0; i < names.size(); ++i)
            {
                ASSERT_NE(names[i], nullptr) << entry.comboText;
                EXPECT_GT(std::strlen(names[i]), 0u) << entry.comboText;
                for (size_t j = 0; j < i; ++j)
                    EXPECT_STRNE(names[i], names[j]) << entry.comboText;
            }
        }
    }
}

TEST(GameTableTest, SelectingAnUnknownGameIsRefusedWithItsIndex)
{
    EvolutionSession session{kSeed};
    try
    {
        session.SelectGame(7);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "No game has index 7");
    }
    EXPECT_EQ(session.game, nullptr);
}

// The headless runner plays the real games without a window.
TEST(GameTableTest, EveryGameEvolvesWithoutAWindow)
{
    for (const GameEntry& entry : GameTable())
    {
        EvolutionSession session{kSeed};
        session.SelectGame(entry.index);
        EXPECT_EQ(session.gameIndex, entry.index);
        EXPECT_EQ(session.hiddenLayerSizes,
                  std::vector<int>{session.game->GetDefaultHiddenNodes()});
        session.population = 100;
        session.maxTime = 10.0f;
        session.ApplyMaxTime();
        session.BuildPopulation();
        session.evolver.RunGeneration();
        session.evolver.RunGeneration();
        EXPECT_EQ(session.evolver.generation, 2u) << entry.comboText;
        EXPECT_EQ(session.generationProgress.load(), 1.0f) << entry.comboText;
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        {
            EXPECT_GE(session.evolver.organisms[i].steps, 1u) << entry.comboText;
            EXPECT_LE(session.evolver.organisms[i].steps, 500u) << entry.comboText;
        }
    }
}
