// Several episodes per organism and the held-out test of each generation's best.
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/FlappyBirdSystem.h"
#include "games/SnakeSystem.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/StartStateSeed.h"
#include "tests/session/CountingGame.h"
#include "tests/support/SettingChange.h"

namespace
{
// Every session in these tests is built with this seed; the tests that compare two sessions rely
// on both starting from it.
constexpr uint32_t kSeed = 2024;

// running still true together with steps equal to the limit means the episode was cut at the limit
// rather than ended by the game.
struct EpisodeResult
{
    float fitness = 0.0f;
    uint32_t steps = 0;
    bool running = true;
    float score = 0.0f; // the game's own, at the end
};

// One episode of network from start, played through the game's own interface as the
// evolver's loop plays it.
EpisodeResult PlayEpisode(const GameSystem& game, const GameSystem::DataPack& start, const NeuralNetwork& source,
                          uint32_t stepLimit)
{
    // A copy, so that FeedForward writes its activations into this network and leaves the
    // organism's untouched.
    NeuralNetwork network = source;
    std::unique_ptr<GameSystem::DataPack> pack(game.CreatePack());
    std::vector<float> inputs(static_cast<size_t>(game.GetInputCount()));
    // The pack is restarted from the start state before the first inputs are written, so nothing
    // from an earlier episode carries over.
    game.CopyPack(*pack, start);
    game.WriteInputs(*pack, inputs.data());
    EpisodeResult result;
    // Stops at the step limit or when Step clears running. The step that ends the game is still
    // counted.
    while (result.steps < stepLimit && result.running)
    {
        // Step reads its outputs from the network's activations, so FeedForward must run before it
        // on every step.
        network.FeedForward(inputs.data(), game.GetInputCount());
        game.Step(*pack, network.activations, result.fitness, result.running);
        game.WriteInputs(*pack, inputs.data());
        ++result.steps;
    }
    // Read from the pack as it stands after the last step.
    result.score = game.Score(*pack);
    return result;
}

// The callbacks as they were when a generation held one episode per organism: one start state,
// copied to every pack, and the game's own fitness. A session with one episode must score
// exactly as these do.
void ReferencePrepare(NetworkEvolver* evolver, Organism* organisms)
{
    // The session is recovered from the evolver's userData.
    EvolutionSession& session = *static_cast<EvolutionSession*>(evolver->config.userData);
    // With a constant seed the start state is drawn once, in generation 0, and reused after that.
    // Otherwise each generation draws a new one, advancing gameRandom.
    if (!session.settings.constantSeed || evolver->generation == 0)
        session.game->ResetStartState(session.gameRandom);
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        // Each organism gets its own copy of the one start state, so no two packs share state.
        session.game->CopyPack(*session.organismPacks[i], session.game->GetStartPack());
        session.game->WriteInputs(*session.organismPacks[i], organisms[i].inputs);
    }
}

// Writes the next inputs right after each step, so the next FeedForward sees the state the step
// produced.
void ReferenceStep(NetworkEvolver* evolver, Organism* organism, uint32_t index)
{
    EvolutionSession& session = *static_cast<EvolutionSession*>(evolver->config.userData);
    GameSystem::DataPack& pack = *session.organismPacks[index];
    session.game->Step(pack, organism->network.activations, organism->fitness, organism->running);
    session.game->WriteInputs(pack, organism->inputs);
}

// The game is looked up by its table name. Everything is set before BuildPopulation, which builds
// the population from these settings.
void Build(EvolutionSession& session, const char* game, int population, float maxTime)
{
    session.SelectGame(FindGame(game)->index);
    session.settings.population = population;
    ChangeSetting(session, &Settings::maxTime, maxTime);
    session.BuildPopulation();
}

// Ties go to the lowest index: fitnesses 2, 5, 5 give index 1. The population needs at least one
// organism.
float BestFitness(const NetworkEvolver& evolver, uint32_t& index)
{
    index = 0;
    for (uint32_t i = 1; i < evolver.generationSize; ++i)
        if (evolver.organisms[i].fitness > evolver.organisms[index].fitness)
            index = i;
    return evolver.organisms[index].fitness;
}
} // namespace

// For four games and both seed settings, a session left at one episode must give every organism
// the same fitness and steps as the single start state callbacks, generation after generation.
TEST(EpisodesTest, OneEpisodeScoresEveryGenerationExactlyAsASingleStartStateDid)
{
    const char* games[] = {"FlappyBird", "PoleBalancer", "Snake", "Racer"};
    for (const char* game : games)
    {
        for (const bool constantSeed : {true, false})
        {
            EvolutionSession session(kSeed);
            EvolutionSession reference(kSeed);
            for (EvolutionSession* s : {&session, &reference})
            {
                s->settings.constantSeed = constantSeed;
                s->settings.multithreadEpisodes = false;
                Build(*s, game, 100, 10.0f);
            }
            reference.evolver.config.preEvaluationCallback = ReferencePrepare;
            reference.evolver.config.stepCallback = ReferenceStep;
            // Without these two callbacks, the reference is scored by the game's own fitness
            // alone.
            reference.evolver.config.evaluationCallback = nullptr;
            reference.evolver.config.postEvaluationCallback = nullptr;
            // The default is one episode, which is what this comparison needs.
            ASSERT_EQ(session.settings.episodes, 1);

            for (int generation = 1; generation <= 4; ++generation)
            {
                session.evolver.RunGeneration();
                reference.evolver.RunGeneration();
                for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
                {
                    // Exact equality: the two must compute the same numbers in the same way, not
                    // merely close ones.
                    ASSERT_EQ(session.evolver.organisms[i].fitness, reference.evolver.organisms[i].fitness)
                        << game << ", constant seed " << constantSeed << ", generation " << generation
                        << ", organism " << i;
                    ASSERT_EQ(session.evolver.organisms[i].steps, reference.evolver.organisms[i].steps);
                }
            }
            // Equal engine states show that the session drew from gameRandom exactly as often as
            // the reference did.
            EXPECT_EQ(session.gameRandom.state, reference.gameRandom.state) << game;
        }
    }
}

// With zero weights every organism plays every start state identically, so its fitness must equal
// the average of equal episode fitnesses for each episode count tried.
TEST(EpisodesTest, ANeverFlappingBirdScoresItsOneEpisodeOnAverage)
{
    for (const int episodes : {1, 2, 3, 4, 7})
    {
        EvolutionSession session(kSeed);
        session.settings.constantSeed = false;
        session.settings.episodes = episodes;
        Build(session, "FlappyBird", 100, 60.0f);
        session.evolver.config.threadCount = 3;
        // Zero weights give an output of exactly 0.5, and a bird flaps only above it.
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        {
            NeuralNetwork& network = session.evolver.organisms[i].network;
            std::fill(network.weights, network.weights + network.weightCount, 0.0f);
        }
        session.evolver.RunGeneration();

        // By hand: the bird falls from the start height to the floor, the same way from every
        // start state, since the first pipe is still far when it lands.
        const GameSystem& game = *session.game;
        const NeuralNetwork& network = session.evolver.organisms[0].network;
        const uint32_t limit = static_cast<uint32_t>(session.maxSteps);
        // The reference episode from start state 0. ASSERT_LT shows that the bird lands before the
        // limit, so the game ends the episode itself.
        const EpisodeResult one = PlayEpisode(game, *session.startPacks[0], network, limit);
        ASSERT_LT(one.steps, limit);
        float total = 0.0f;
        for (int k = 0; k < episodes; ++k)
        {
            const EpisodeResult episode = PlayEpisode(game, *session.startPacks[static_cast<size_t>(k)], network, limit);
            // Every start state must give the same fitness and step count as the first.
            ASSERT_EQ(episode.fitness, one.fitness) << "start state " << k;
            ASSERT_EQ(episode.steps, one.steps) << "start state " << k;
            total += episode.fitness;
            if (k > 0)
            {
                // The episodes do start from different pipes.
                const auto& first = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*session.startPacks[0]);
                const auto& other = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(
                    *session.startPacks[static_cast<size_t>(k)]);
                EXPECT_NE(first.gapBottom, other.gapBottom) << "start state " << k;
            }
        }
        const float average = total / static_cast<float>(episodes);
        // The average is not compared with one.fitness for 3 and 7, where the division can round;
        // the organisms below are still checked against the same computed average.
        if (episodes == 1 || episodes == 2 || episodes == 4)
        {
            EXPECT_EQ(average, one.fitness); // exact: the sum and the division are exact then
        }

        const uint32_t episodeCount = static_cast<uint32_t>(episodes);
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        {
            // Steps add up over the episodes: 3 episodes of n steps each give 3n.
            ASSERT_EQ(session.evolver.organisms[i].fitness, average) << episodes << " episodes, organism " << i;
            ASSERT_EQ(session.evolver.organisms[i].steps, episodeCount * one.steps);
        }
        // Counts the steps of all 100 organisms over all their episodes in the generation.
        EXPECT_EQ(session.episodeSteps.load(), uint64_t{100} * episodeCount * one.steps);
        EXPECT_EQ(session.generationProgress.load(), 1.0f);
    }
}

TEST(EpisodesTest, EachEpisodeRestartsFromItsStartStateAndIsCutAtTheEpisodeLimit)
{
    // The counting game never ends an episode and its inputs show both the steps since the
    // start state and the start state, so a pack that was not restarted would score otherwise.
    for (const bool threads : {false, true})
    {
        EvolutionSession session(kSeed);
        auto counting = std::make_unique<CountingGame>();
        session.ReplaceGame(1, std::move(counting));
        session.settings.population = 100;
        // maxSteps is set directly, without going through maxTime. With 3 episodes the organism's
        // limit becomes 7 × 3 = 21.
        session.maxSteps = 7;
        session.settings.episodes = 3;
        session.settings.multithreadEpisodes = threads;
        session.settings.constantSeed = false;
        session.BuildPopulation();
        EXPECT_EQ(session.evolver.config.maxSteps, 7u); // one episode's limit, whatever the count
        EXPECT_EQ(session.OrganismStepLimit(), 21u);

        for (int generation = 0; generation < 3; ++generation)
        {
            session.evolver.RunGeneration();
            for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
            {
                const Organism& organism = session.evolver.organisms[i];
                float total = 0.0f;
                for (size_t k = 0; k < 3; ++k)
                    total += PlayEpisode(*session.game, *session.startPacks[k], organism.network, 7).fitness;
                ASSERT_EQ(organism.fitness, total / 3.0f) << "organism " << i << ", generation " << generation;
                // The counting game never ends an episode, so every organism plays all 3 × 7
                // steps.
                ASSERT_EQ(organism.steps, 21u);
            }
            // 100 organisms × 21 steps, the same in each generation, so the count starts again
            // every generation.
            EXPECT_EQ(session.episodeSteps.load(), 2100u);
        }
    }
}

TEST(EpisodesTest, ConstantSeedKeepsTheStartStatesAndMoreEpisodesAddTheMissingOnes)
{
    struct Case
    {
        bool constantSeed;
        bool sameAfterAGeneration;
    };
    for (const Case c : {Case{true, true}, Case{false, false}})
    {
        EvolutionSession session(kSeed);
        session.ReplaceGame(1, std::make_unique<CountingGame>());
        session.settings.population = 100;
        session.maxSteps = 5;
        session.settings.episodes = 3;
        ChangeSetting(session, &Settings::constantSeed, c.constantSeed);
        session.BuildPopulation();
        // startValue is what ResetStartState draws from the engine, so it identifies which start
        // state a pack holds.
        const auto startValues = [&session](size_t count) {
            std::vector<float> values;
            for (size_t k = 0; k < count; ++k)
                values.push_back(static_cast<const CountingGame::CountingPack&>(*session.startPacks[k]).startValue);
            return values;
        };

        session.evolver.RunGeneration();
        const std::vector<float> first = startValues(3);
        // Neighbouring start states are drawn differently.
        EXPECT_NE(first[0], first[1]);
        EXPECT_NE(first[1], first[2]);
        session.evolver.RunGeneration();
        // With a constant seed all three are kept; without one they are drawn again.
        EXPECT_EQ(startValues(3) == first, c.sameAfterAGeneration) << "constant seed " << c.constantSeed;

        // The per-episode limit stays at 5 while the organism's limit grows to 5 × 5 = 25.
        ChangeSetting(session, &Settings::episodes, 5);
        EXPECT_EQ(session.evolver.config.maxSteps, 5u);
        EXPECT_EQ(session.OrganismStepLimit(), 25u);
        const std::vector<float> before = startValues(3);
        session.evolver.RunGeneration();
        const std::vector<float> grown = startValues(5);
        // The first three survive only under a constant seed, and states 4 and 5 are new.
        EXPECT_EQ(std::vector<float>(grown.begin(), grown.begin() + 3) == before, c.sameAfterAGeneration);
        EXPECT_NE(grown[3], grown[4]);
        // More episodes forget the elites' kept fitness: every organism plays all five.
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
            EXPECT_EQ(session.evolver.organisms[i].steps, 25u) << "organism " << i;
    }
}

TEST(HeldOutTest, TheBestOrganismsMeanOverTheHeldOutStatesDependsOnTheSeedAlone)
{
    struct Threads
    {
        bool multithread;
        uint32_t count;
    };
    // Single-threaded episodes first, then thread counts from 1 up to 64. Each setup must give
    // identical results.
    const Threads configurations[] = {{false, 0}, {true, 1}, {true, 3}, {true, 10}, {true, 64}};
    for (const char* game : {"FlappyBird", "Snake"})
    {
        std::vector<float> first;
        for (const Threads threads : configurations)
        {
            EvolutionSession session(kSeed);
            session.settings.testEpisodes = 10;
            Build(session, game, 100, 20.0f);
            ChangeSetting(session, &Settings::multithreadEpisodes, threads.multithread);
            session.evolver.config.threadCount = threads.count;

            std::vector<float> series;
            for (int generation = 0; generation < 3; ++generation)
            {
                session.evolver.RunGeneration();
                const EvolutionSession::HeldOutResult test = session.RunHeldOutTest();
                // Per generation: fitness, score and count of whole episodes, laid end to end so
                // that whole runs can be compared.
                series.insert(series.end(), {test.fitness, test.score, static_cast<float>(test.wholeEpisodes)});

                // By hand: the best organism plays each held-out state in turn.
                uint32_t best = 0;
                // The numbers below can only match if RunHeldOutTest tests this same organism, the
                // first of any equal best.
                BestFitness(session.evolver, best);
                ASSERT_EQ(session.testStartPacks.size(), 10u);
                float sum = 0.0f;
                float score = 0.0f;
                uint32_t whole = 0;
                for (const auto& start : session.testStartPacks)
                {
                    const EpisodeResult episode = PlayEpisode(*session.game, *start, session.evolver.organisms[best].network,
                                                              static_cast<uint32_t>(session.maxSteps));
                    sum += episode.fitness;
                    score += episode.score;
                    // Whole means the bird or snake was still alive when the step limit cut the
                    // episode.
                    whole += episode.running && episode.steps == static_cast<uint32_t>(session.maxSteps) ? 1u : 0u;
                }
                // Exact: the mean is taken over exactly ten held-out states.
                ASSERT_EQ(test.fitness, sum / 10.0f) << game << ", generation " << generation;
                ASSERT_EQ(test.score, score / 10.0f) << game << ", generation " << generation;
                ASSERT_EQ(test.wholeEpisodes, whole) << game << ", generation " << generation;
            }
            // The first thread setup sets the series that every other setup must reproduce.
            if (first.empty())
                first = series;
            EXPECT_EQ(series, first) << game << " on " << threads.count << " threads";
        }
    }
}

TEST(HeldOutTest, HeldOutStatesAreNeverTrainingStatesAndTheTestNeverChangesTheTraining)
{
    struct Case
    {
        bool constantSeed;
        int episodes;
    };
    for (const Case c : {Case{true, 1}, Case{false, 1}, Case{true, 3}, Case{false, 3}})
    {
        EvolutionSession untested(kSeed);
        EvolutionSession tested(kSeed);
        for (EvolutionSession* s : {&untested, &tested})
        {
            ChangeSetting(*s, &Settings::constantSeed, c.constantSeed);
            s->settings.episodes = c.episodes;
            s->settings.multithreadEpisodes = false;
            Build(*s, "FlappyBird", 100, 10.0f);
        }
        // Only this session runs held-out episodes. Left at its default, the other returns NaN
        // fitness from RunHeldOutTest, as checked below.
        tested.settings.testEpisodes = 10;

        for (int generation = 1; generation <= 4; ++generation)
        {
            untested.evolver.RunGeneration();
            tested.evolver.RunGeneration();
            EXPECT_TRUE(std::isnan(untested.RunHeldOutTest().fitness));
            EXPECT_FALSE(std::isnan(tested.RunHeldOutTest().fitness));
            // Running the held-out test must leave every organism's training fitness unchanged.
            for (uint32_t i = 0; i < tested.evolver.generationSize; ++i)
                ASSERT_EQ(tested.evolver.organisms[i].fitness, untested.evolver.organisms[i].fitness)
                    << "constant seed " << c.constantSeed << ", " << c.episodes << " episodes, generation "
                    << generation << ", organism " << i;
            // The held-out draws must not move the engine that training states come from.
            EXPECT_EQ(tested.gameRandom.state, untested.gameRandom.state);
            // The game's own start state is the training's again after the held-out draws.
            const auto& start = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(tested.game->GetStartPack());
            const auto& trained = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*tested.startPacks[0]);
            EXPECT_EQ(start.gapBottom, trained.gapBottom);
            // The game's start pack, its engine included, must be back to the first training state
            // after the held-out test.
            EXPECT_EQ(start.random.state, trained.random.state);
        }
        // Checked against the training states of the last generation only.
        for (const auto& heldOut : tested.testStartPacks)
        {
            for (size_t k = 0; k < static_cast<size_t>(c.episodes); ++k)
                EXPECT_NE(static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*heldOut).gapBottom,
                          static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*tested.startPacks[k]).gapBottom);
        }
    }
}

namespace
{
// The engine a start state carries into its episodes: what draws every later pipe or food.
MinStdRandom EngineOf(const GameSystem::DataPack& pack)
{
    // Flappy bird packs are tried first; any other pack is taken to be a snake pack, the only
    // other game this is used with.
    if (const auto* bird = dynamic_cast<const FlappyBirdSystem::FlappyBirdDataPack*>(&pack))
        return bird->random;
    return static_cast<const SnakeSystem::SnakeDataPack&>(pack).random;
}
} // namespace

// Covers 3 runs × 2 purposes × 6 indices, 36 seeds in all. Each must be the same on a second call,
// lie in the engine's range from 1 up to below its modulus, and differ from every other.
TEST(StartStateSeedTest, TheSameRunPurposeAndIndexGiveTheSameValidSeedAndAnyOtherAnother)
{
    std::set<uint32_t> seen;
    for (const uint32_t run : {1u, 2u, 0xffffffffu})
        for (const StartStatePurpose purpose : {StartStatePurpose::Training, StartStatePurpose::HeldOut})
            for (const uint64_t index : {uint64_t{0}, uint64_t{1}, uint64_t{2}, TrainingStartIndex(7, 1),
                                         TrainingStartIndex(8, 1), ~uint64_t{0}})
            {
                const uint32_t seed = StartStateSeed(run, purpose, index);
                EXPECT_EQ(seed, StartStateSeed(run, purpose, index));
                EXPECT_GE(seed, 1u);
                EXPECT_LT(seed, MinStdRandom::kModulus);
                EXPECT_EQ(MinStdRandom(seed).state, seed); // taken as it is: no 0 folded to 1
                EXPECT_TRUE(seen.insert(seed).second) << "run " << run << ", index " << index;
            }
}

TEST(StartStateSeedTest, NoTwoStartStatesShareAPipeOrFoodSequence)
{
    // Two generations' training states (new each generation) and the held-out ones. The second
    // generation's first state is the game's own engine one draw on, as with a single episode,
    // so it is left out.
    constexpr int kEpisodes = 5;
    constexpr int kHeldOut = 6;
    constexpr int kDraws = 200; // 100 pipes (two draws each) or at least 100 foods
    for (const char* game : {"FlappyBird", "Snake"})
    {
        EvolutionSession session(kSeed);
        session.settings.episodes = kEpisodes;
        session.settings.testEpisodes = kHeldOut;
        session.settings.constantSeed = false;
        session.settings.multithreadEpisodes = false;
        Build(session, game, 100, 1.0f);
        std::vector<std::pair<std::string, MinStdRandom>> engines;
        for (int generation = 0; generation < 2; ++generation)
        {
            session.evolver.RunGeneration();
            // Five states from the first generation and four from the second, fifteen engines with
            // the six held-out ones below.
            for (int k = generation == 0 ? 0 : 1; k < kEpisodes; ++k)
                engines.emplace_back("generation " + std::to_string(generation) + " training " + std::to_string(k),
                                     EngineOf(*session.startPacks[static_cast<size_t>(k)]));
        }
        session.RunHeldOutTest();
        ASSERT_EQ(session.testStartPacks.size(), static_cast<size_t>(kHeldOut));
        for (int m = 0; m < kHeldOut; ++m)
            engines.emplace_back("held-out " + std::to_string(m), EngineOf(*session.testStartPacks[static_cast<size_t>(m)]));

        // A state that is another's shifted by some pipes or foods meets the other's engine
        // states: any value in common shows it.
        std::vector<std::set<uint32_t>> drawn;
        // Next advances the copy stored in engines, not the engine in the session's packs.
        for (auto& [name, engine] : engines)
        {
            std::set<uint32_t> values;
            for (int i = 0; i < kDraws; ++i)
                values.insert(engine.Next());
            drawn.push_back(std::move(values));
        }
        // All 105 pairs of the fifteen engines must draw disjoint sets of values.
        for (size_t a = 0; a < engines.size(); ++a)
            for (size_t b = a + 1; b < engines.size(); ++b)
                for (const uint32_t value : drawn[a])
                    ASSERT_EQ(drawn[b].count(value), 0u)
                        << game << ": " << engines[a].first << " and " << engines[b].first << " share draws";

        // And on screen: no two FlappyBird states begin with the same gaps.
        if (std::string(game) == "FlappyBird")
        {
            // Covers the last generation's five training states and the six held-out ones: eleven
            // first gaps, all different.
            std::set<std::pair<float, float>> firstGaps;
            for (size_t k = 0; k < kEpisodes; ++k)
            {
                const auto& bird = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*session.startPacks[k]);
                EXPECT_TRUE(firstGaps.insert({bird.gapBottom, bird.gapHeight}).second) << "training " << k;
            }
            for (const auto& start : session.testStartPacks)
            {
                const auto& bird = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(*start);
                EXPECT_TRUE(firstGaps.insert({bird.gapBottom, bird.gapHeight}).second);
            }
        }
    }
}

TEST(StartStateSeedTest, TheSameRunDrawsTheSameStartStatesAndTheFirstStaysTheGamesOwn)
{
    EvolutionSession a(kSeed);
    EvolutionSession b(kSeed);
    EvolutionSession single(kSeed);
    for (EvolutionSession* s : {&a, &b, &single})
    {
        // single plays one episode per organism, while a and b play four.
        s->settings.episodes = s == &single ? 1 : 4;
        s->settings.testEpisodes = 3;
        s->settings.multithreadEpisodes = false;
        Build(*s, "FlappyBird", 100, 1.0f);
        s->evolver.RunGeneration();
        s->RunHeldOutTest();
    }
    // Two flappy bird states are the same when their first gap and their engine state both match.
    const auto same = [](const GameSystem::DataPack& x, const GameSystem::DataPack& y) {
        const auto& p = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(x);
        const auto& q = static_cast<const FlappyBirdSystem::FlappyBirdDataPack&>(y);
        return p.gapBottom == q.gapBottom && p.gapHeight == q.gapHeight && p.random.state == q.random.state;
    };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_TRUE(same(*a.startPacks[k], *b.startPacks[k])) << "training " << k;
    for (size_t m = 0; m < 3; ++m)
        EXPECT_TRUE(same(*a.testStartPacks[m], *b.testStartPacks[m])) << "held-out " << m;
    // The first start state is the one a single-episode run plays, and the game engine moved
    // as it does there.
    EXPECT_TRUE(same(*a.startPacks[0], *single.startPacks[0]));
    EXPECT_EQ(a.gameRandom.state, single.gameRandom.state);
}
