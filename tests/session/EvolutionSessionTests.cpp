/*
 * Tests EvolutionSession on a CountingGame and checks the game table that the session selects its
 * games from. SessionTest gives each test a session with a fixed seed and a population of 100,
 * playing a CountingGame with 20-step episodes. The tests then build a population and change
 * settings through ChangeSetting. They run generations on the session's evolver and read back its
 * config, its organisms, the packs and the session's counters. The GameTable tests create every
 * real game in the table and check its lookups, its input and output names, and a two-generation
 * run without a window.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "tests/session/CountingGame.h"
#include "tests/support/SettingChange.h"

namespace
{
// A fixed seed, so that two sessions built from it (see the threading test) can be compared
// organism by organism.
constexpr uint32_t kSeed = 12345;

// A session playing a CountingGame, population 100, short episodes.
class SessionTest : public ::testing::Test
{
protected:
    EvolutionSession session{kSeed};
    // The session owns the game; this pointer is only a view of it. It is taken before the
    // unique_ptr is moved, because the unique_ptr is empty after the move.
    CountingGame* game = nullptr;

    // Loop tests call SetUp again for each case. Installing a fresh game through ReplaceGame drops
    // the previous case's population and resets the topology.
    void SetUp() override
    {
        auto counting = std::make_unique<CountingGame>();
        game = counting.get();
        game->episodeLength = 20;
        session.ReplaceGame(1, std::move(counting));
        session.settings.population = 100;
    }
};

// The sizes are asserted first, so that the loop cannot index past b's organisms. Fitness is
// compared exactly, not within a tolerance.
void ExpectSameFitness(const NetworkEvolver& a, const NetworkEvolver& b)
{
    ASSERT_EQ(a.generationSize, b.generationSize);
    for (uint32_t i = 0; i < a.generationSize; ++i)
        EXPECT_EQ(a.organisms[i].fitness, b.organisms[i].fitness) << "organism " << i;
}
} // namespace

TEST_F(SessionTest, BuildMakesOnePackPerOrganismAndAGenerationZeroEvolver)
{
    session.settings.population = 200;
    session.BuildPopulation();

    ASSERT_TRUE(session.evolver.initiated);
    EXPECT_EQ(session.evolver.generationSize, 200u);
    EXPECT_EQ(session.organismPacks.size(), 200u);
    for (const auto& pack : session.organismPacks)
        EXPECT_NE(dynamic_cast<CountingGame::CountingPack*>(pack.get()), nullptr);
    EXPECT_EQ(session.evolver.generation, 0u);
    EXPECT_EQ(session.evolver.config.userData, &session);
    // Building draws the start state once.
    EXPECT_EQ(game->resetStartStateCalls, 1);
}

TEST_F(SessionTest, ASecondBuildReplacesEveryPackOfTheFirst)
{
    // liveCount counts every CountingPack still alive, including the game's start pack. Taking it
    // as a baseline leaves only the population's packs in the difference.
    const int otherPacks = CountingGame::CountingPack::liveCount;
    session.settings.population = 300;
    session.BuildPopulation();
    session.settings.population = 200;
    session.BuildPopulation();

    EXPECT_EQ(session.organismPacks.size(), 200u);
    // Exactly 200 packs are alive after the second build, so all 300 packs of the first build were
    // destroyed.
    EXPECT_EQ(CountingGame::CountingPack::liveCount - otherPacks, 200);
    session.DiscardPopulation();
    EXPECT_EQ(CountingGame::CountingPack::liveCount, otherPacks);
    EXPECT_FALSE(session.evolver.initiated);
}

// The integer settings map to enumerators: mutation 1 is Add, crossover 4 is
// ArithmeticProportional, selection 1 is Ranked. With constantSeed off, elite fitness is not kept.
// mutationScale, threadCount and tournamentSize are not set here; the test expects the values 1,
// 10 and 5.
TEST_F(SessionTest, ConfigurationFollowsTheSettings)
{
    session.settings.hiddenLayerSizes = {4, 5};
    session.settings.hiddenLayerCount = 2;
    session.maxSteps = 700;
    session.settings.elitePercent = 0.25f;
    session.settings.mutationRate = 0.5f;
    session.settings.mutationType = 1;
    session.settings.crossoverType = 4;
    session.settings.selectionType = 1;
    session.settings.multithreadEpisodes = false;
    session.settings.constantSeed = false;
    session.BuildPopulation();

    const NetworkEvolver& evolver = session.evolver;
    EXPECT_EQ(evolver.config.maxSteps, 700u);
    EXPECT_EQ(evolver.config.elitePercent, 0.25f);
    EXPECT_EQ(evolver.config.mutationRate, 0.5f);
    EXPECT_EQ(evolver.config.mutationScale, 1.0f);
    EXPECT_EQ(evolver.config.threadCount, 10u);
    EXPECT_EQ(evolver.config.tournamentSize, 5u);
    EXPECT_EQ(evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(evolver.config.crossoverType, CrossoverType::ArithmeticProportional);
    EXPECT_EQ(evolver.config.selectionType, SelectionType::Ranked);
    EXPECT_FALSE(evolver.config.multithreadEpisodes);
    EXPECT_FALSE(evolver.config.keepEliteFitness);
    EXPECT_EQ(evolver.inputCount, 2u);
    EXPECT_EQ(evolver.outputCount, 1u);
    // 2 inputs -> 4 -> 5 -> 1 output.
    EXPECT_EQ(evolver.organisms[0].network.layerCount, 3u);
    // Each layer has (inputs + 1) × outputs weights: (2+1)·4 = 12, (4+1)·5 = 25 and (5+1)·1 = 6,
    // for 43 in all.
    EXPECT_EQ(evolver.organisms[0].network.weightCount, (2u + 1) * 4 + (4u + 1) * 5 + (5u + 1) * 1);
}

TEST_F(SessionTest, MaxTimeGivesTheStepLimit)
{
    struct Case
    {
        float maxTime;
        int maxSteps;
        uint32_t evolverMaxSteps;
    };
    // The step limit is maxTime × 50: 10 gives 500 and 180 gives 9000. For 0.01, 0.5 steps gives
    // the session 0, but the evolver is still given at least 1.
    const Case cases[] = {{10.0f, 500, 500u}, {60.0f, 3000, 3000u}, {180.0f, 9000, 9000u},
                          {0.01f, 0, 1u}};
    session.BuildPopulation();
    for (const Case& c : cases)
    {
        ChangeSetting(session, &Settings::maxTime, c.maxTime);
        EXPECT_EQ(session.maxSteps, c.maxSteps) << c.maxTime;
        EXPECT_EQ(session.evolver.config.maxSteps, c.evolverMaxSteps) << c.maxTime;
    }
}

TEST_F(SessionTest, OperatorsAndThreadingFollowLive)
{
    session.BuildPopulation();
    ChangeSetting(session, &Settings::mutationType, 1);
    ChangeSetting(session, &Settings::crossoverType, 2);
    ChangeSetting(session, &Settings::selectionType, 1);
    ChangeSetting(session, &Settings::multithreadEpisodes, false);
    EXPECT_EQ(session.evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(session.evolver.config.crossoverType, CrossoverType::TwoPoint);
    EXPECT_EQ(session.evolver.config.selectionType, SelectionType::Ranked);
    EXPECT_FALSE(session.evolver.config.multithreadEpisodes);
}

// Turning constant seed off stops keeping elite fitness at once. Turning it back on only sets a
// pending flag, which the next evaluation applies.
TEST_F(SessionTest, ConstantSeedOffStopsKeepingEliteFitnessAtOnceAndOnOnlyAfterTheNextEvaluation)
{
    session.settings.constantSeed = true;
    session.BuildPopulation();
    EXPECT_TRUE(session.evolver.config.keepEliteFitness);

    ChangeSetting(session, &Settings::constantSeed, false);
    EXPECT_FALSE(session.evolver.config.keepEliteFitness);
    EXPECT_FALSE(session.evolver.keepEliteFitnessPending);

    ChangeSetting(session, &Settings::constantSeed, true);
    EXPECT_FALSE(session.evolver.config.keepEliteFitness);
    EXPECT_TRUE(session.evolver.keepEliteFitnessPending);
}

TEST_F(SessionTest, WithConstantSeedAChangedEpisodeLengthOrCountPlaysEveryOrganismAgain)
{
    // The counting game's episodes last to the limit, so an organism's steps tell the setting
    // its fitness was earned under.
    struct Case
    {
        const char* change;
        void (*apply)(EvolutionSession&);
        bool forgets;
    };
    const Case cases[] = {
        {"max time", [](EvolutionSession& s) { ChangeSetting(s, &Settings::maxTime, 0.5f); }, true},
        {"episodes", [](EvolutionSession& s) { ChangeSetting(s, &Settings::episodes, 2); }, true},
        {"mutation rate", [](EvolutionSession& s) { ChangeSetting(s, &Settings::mutationRate, 0.5f); }, false},
        {"max time of the same step count",
         [](EvolutionSession& s) { ChangeSetting(s, &Settings::maxTime, s.settings.maxTime + 0.001f); }, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        // Zero means the game never ends an episode, so every played organism's step count equals
        // the step limit.
        game->episodeLength = 0;
        session.settings.constantSeed = true;
        // 1.0 s gives a 50-step limit.
        ChangeSetting(session, &Settings::maxTime, 1.0f);
        session.BuildPopulation();
        session.evolver.RunGeneration();
        // Two generations, so that elites exist whose fitness is kept.
        session.evolver.RunGeneration();
        ASSERT_TRUE(session.evolver.config.keepEliteFitness);
        const uint32_t before = session.OrganismStepLimit();

        c.apply(session);
        EXPECT_EQ(session.evolver.config.keepEliteFitness, !c.forgets) << c.change;
        session.evolver.RunGeneration();
        // Elites whose fitness is kept play no step.
        const uint32_t after = session.OrganismStepLimit();
        // Widened to 64 bits before multiplying, so that the product of population and step limit
        // cannot wrap.
        const uint64_t everyone = uint64_t{session.evolver.generationSize} * after;
        if (c.forgets)
        {
            EXPECT_NE(before, after) << c.change;
            EXPECT_EQ(session.episodeSteps.load(), everyone) << c.change;
            for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
                ASSERT_EQ(session.evolver.organisms[i].steps, after) << c.change << ", organism " << i;
        }
        else
            EXPECT_LT(session.episodeSteps.load(), everyone) << c.change << ": the elites keep theirs";
        // Kept again from the end of that evaluation on.
        EXPECT_TRUE(session.evolver.config.keepEliteFitness) << c.change;
    }
}

TEST_F(SessionTest, StartStateIsDrawnOnceWithConstantSeedAndBeforeEveryGenerationWithout)
{
    struct Case
    {
        bool constantSeed;
        int callsAfterBuildThenEachGeneration[4];
    };
    // With constant seed, building draws one start state and the first generation one more, then
    // no further draws. Without it, every generation draws again.
    const Case cases[] = {{true, {1, 2, 2, 2}}, {false, {1, 2, 3, 4}}};
    for (const Case& c : cases)
    {
        SetUp();
        session.settings.constantSeed = c.constantSeed;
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
    // The start pack is the state that every organism's pack is copied from before its episode.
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
// Installed as the post-evaluation callback: it reads the progress before FinishEpisodes sets it,
// then passes on to FinishEpisodes so that the generation still completes. userData points to the
// session from build on.
void RecordProgressThenFinish(NetworkEvolver* evolver, Organism* organisms)
{
    progressBeforeFinish =
        static_cast<EvolutionSession*>(evolver->config.userData)->generationProgress.load();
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
    // The cases cover episodes ended by the game and episodes ended by the step limit, each on one
    // thread and on worker threads.
    const Case cases[] = {{20, false}, {20, true}, {0, false}, {0, true}};
    for (const Case& c : cases)
    {
        SetUp();
        game->episodeLength = c.episodeLength;
        session.maxSteps = 50;
        session.settings.multithreadEpisodes = c.multithread;
        session.settings.constantSeed = true;
        // 20% of 100 gives 20 elites. The second generation therefore plays only 80 organisms, so
        // progress reaches 0.8 before FinishEpisodes.
        session.settings.elitePercent = 0.2f;
        session.BuildPopulation();
        session.evolver.config.postEvaluationCallback = RecordProgressThenFinish;

        session.evolver.RunGeneration();
        EXPECT_NEAR(progressBeforeFinish, 1.0f, 1e-4f) << c.episodeLength << " " << c.multithread;
        // Completing the generation sets progress to exactly 1.0, not the sum of the per-episode
        // shares.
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
    // A second session built like the fixture, differing only in running its episodes on one
    // thread.
    EvolutionSession single{kSeed};
    auto singleGame = std::make_unique<CountingGame>();
    singleGame->episodeLength = 20;
    single.ReplaceGame(1, std::move(singleGame));
    single.settings.population = 100;
    single.settings.multithreadEpisodes = false;
    single.BuildPopulation();

    session.settings.multithreadEpisodes = true;
    session.BuildPopulation();

    // The two sessions are compared after each generation, because a difference in one
    // generation's fitness would change the selection of every later one.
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
    // Set before the run: every episode stops after one step, although the limit is 3000.
    session.abandonGeneration = true;
    session.evolver.RunGeneration();
    for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        EXPECT_EQ(session.evolver.organisms[i].steps, 1u);

    // A new population plays whole episodes again.
    session.BuildPopulation();
    // Building a population clears the abandon flag.
    EXPECT_FALSE(session.abandonGeneration);
    session.maxSteps = 30;
    // Built again, because the step limit reaches the evolver's config when the population is
    // built.
    session.BuildPopulation();
    session.evolver.RunGeneration();
    EXPECT_EQ(session.evolver.organisms[0].steps, 30u);
}

TEST_F(SessionTest, ReplacingTheGameDropsThePopulationAndInstallsTheDefaultTopology)
{
    session.settings.hiddenLayerSizes = {7, 8, 9};
    session.settings.hiddenLayerCount = 3;
    session.BuildPopulation();
    // The baseline leaves out the 100 organism packs but still counts the old game's start pack.
    // The new game's start pack replaces it.
    const int otherPacks = CountingGame::CountingPack::liveCount - 100;

    session.ReplaceGame(2, std::make_unique<CountingGame>());
    EXPECT_EQ(session.settings.gameIndex, 2);
    EXPECT_FALSE(session.evolver.initiated);
    EXPECT_TRUE(session.organismPacks.empty());
    // The default topology is one hidden layer of the game's default hidden node count, which
    // gives 3 here.
    EXPECT_EQ(session.settings.hiddenLayerSizes, std::vector<int>{3});
    EXPECT_EQ(session.settings.hiddenLayerCount, 1);
    // The old game's packs are gone; the new game holds only its own start pack.
    EXPECT_EQ(CountingGame::CountingPack::liveCount, otherPacks);
}

TEST(GameTableTest, RowsAreInIndexOrderWithTheirComboTexts)
{
    const char* names[] = {"FlappyBird", "PoleBalancer", "Snake", "Racer"};
    const auto table = GameTable();
    ASSERT_FALSE(table.empty());
    // The names array is indexed by entry.index, so every row must carry an index from 0 to 3.
    // Indexes rise strictly from row to row. Both lookups must return this very row.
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
    // The startup game must be in the table. The indexes past each end, and an unknown text, give
    // nullptr.
    EXPECT_NE(FindGame(StartupGameIndex()), nullptr);
    EXPECT_EQ(FindGame(4), nullptr);
    EXPECT_EQ(FindGame(-1), nullptr);
    EXPECT_EQ(FindGame("Pong"), nullptr);
}

// Each game names its own inputs and outputs. The "Network" window labels neuron k with name k: a missing, extra or repeated name would
// put a label on the wrong neuron.
TEST(GameTableTest, EveryInputAndOutputHasItsOwnName)
{
    for (const GameEntry& entry : GameTable())
    {
        // Each row's create builds a fresh game, so no state is shared between rows.
        const std::unique_ptr<GameSystem> game = entry.create();
        EXPECT_EQ(game->InputNames().size(), static_cast<size_t>(game->GetInputCount())) << entry.comboText;
        EXPECT_EQ(game->OutputNames().size(), static_cast<size_t>(game->GetOutputCount())) << entry.comboText;
        // Inputs and outputs are checked by the same loop. Each name is compared with every
        // earlier one, which catches any repeat.
        for (std::span<const char* const> names : {game->InputNames(), game->OutputNames()})
        {
            for (size_t i = 0; i < names.size(); ++i)
            {
                // A null name is fatal, so strlen is never called on it.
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
        // An unknown index throws std::invalid_argument naming that index. No game is installed
        // afterwards.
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
        // Selecting a game sets the game index and installs that game's default topology.
        session.SelectGame(entry.index);
        EXPECT_EQ(session.settings.gameIndex, entry.index);
        EXPECT_EQ(session.settings.hiddenLayerSizes,
                  std::vector<int>{session.game->GetDefaultHiddenNodes()});
        session.settings.population = 100;
        // 10 s gives a 500-step limit, which is the upper bound on steps checked below.
        ChangeSetting(session, &Settings::maxTime, 10.0f);
        session.BuildPopulation();
        session.evolver.RunGeneration();
        session.evolver.RunGeneration();
        EXPECT_EQ(session.evolver.generation, 2u) << entry.comboText;
        // Progress is exactly 1.0 once a generation completes, as with the counting game.
        EXPECT_EQ(session.generationProgress.load(), 1.0f) << entry.comboText;
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        {
            EXPECT_GE(session.evolver.organisms[i].steps, 1u) << entry.comboText;
            EXPECT_LE(session.evolver.organisms[i].steps, 500u) << entry.comboText;
        }
    }
}
