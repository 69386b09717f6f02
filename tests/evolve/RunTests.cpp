/*
 * Tests of the headless run, in which BuildSession turns EvolveOptions into a session's settings
 * and evolver configuration and RunNextGeneration plays one generation and returns its
 * GenerationRecord. Helpers build a small seeded run and collect its records in order. Floats are
 * compared bit for bit, so a thread count, a held-out test or a constant seed is shown to leave
 * results exactly unchanged. Other tests fix network outputs to force known episode lengths, or
 * watch the progress callback during a generation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "evolve/EvolveOptions.h"
#include "evolve/GenerationTable.h"
#include "evolve/HeadlessRun.h"

namespace
{
// The seed is fixed and marked as given, so two runs for the same game differ only in threads; 0
// threads keeps episodes off worker threads, as the last check of
// OptionsReachTheSessionAndTheEvolver shows.
EvolveOptions SmallRun(int gameIndex, int threads)
{
    EvolveOptions options;
    options.settings.gameIndex = gameIndex;
    options.settings.population = 120;
    options.settings.maxTime = 10.0f;
    options.seed = 2024;
    options.seedGiven = true;
    options.threads = threads;
    return options;
}

// Each call builds its own session from the options and passes an empty progress callback; records
// are appended in order, so rows[i] holds generation i + 1.
std::vector<GenerationRecord> RunGenerations(const EvolveOptions& options, int generations)
{
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    std::vector<GenerationRecord> rows;
    for (int i = 0; i < generations; ++i)
        rows.push_back(RunNextGeneration(session, {}));
    return rows;
}

// Copies the float's bits so EXPECT_EQ demands the identical bit pattern; a float comparison would
// take 0.0 and -0.0 as equal and never match NaN.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST(HeadlessRun, TheSameSeedGivesTheSameGenerationsOnOneThreadOrMany)
{
    ASSERT_FALSE(GameTable().empty());
    for (const GameEntry& game : GameTable())
    {
        // Threads 0 plays every episode on the calling thread and 7 spreads them over workers;
        // averages, extremes and step counts must still match exactly.
        const std::vector<GenerationRecord> calling = RunGenerations(SmallRun(game.index, 0), 3);
        const std::vector<GenerationRecord> workers = RunGenerations(SmallRun(game.index, 7), 3);
        ASSERT_EQ(calling.size(), workers.size());
        for (size_t i = 0; i < calling.size(); ++i)
        {
            EXPECT_EQ(calling[i].generation, i + 1) << game.comboText;
            EXPECT_EQ(workers[i].generation, calling[i].generation) << game.comboText;
            EXPECT_EQ(Bits(workers[i].average), Bits(calling[i].average)) << game.comboText << " " << i;
            EXPECT_EQ(Bits(workers[i].maximum), Bits(calling[i].maximum)) << game.comboText << " " << i;
            EXPECT_EQ(Bits(workers[i].minimum), Bits(calling[i].minimum)) << game.comboText << " " << i;
            EXPECT_EQ(workers[i].organismSteps, calling[i].organismSteps) << game.comboText << " " << i;
        }
    }
}

TEST(HeadlessRun, OptionsReachTheSessionAndTheEvolver)
{
    ASSERT_FALSE(GameTable().empty());
    EvolveOptions options = SmallRun(GameTable().back().index, 3);
    // Two hidden layer sizes should yield a hiddenLayerCount of 2, derived from the vector rather
    // than set.
    options.settings.hiddenLayerSizes = {6, 4};
    options.settings.maxTime = 12.5f;
    options.settings.elitePercent = 0.25f;
    options.settings.mutationRate = 0.5f;
    options.settings.mutationType = 1;
    options.settings.crossoverType = 2;
    options.settings.selectionType = 2;
    options.settings.constantSeed = false;
    EvolutionSession session(options.seed);
    BuildSession(session, options);

    const NetworkEvolver& evolver = session.evolver;
    ASSERT_TRUE(evolver.initiated);
    EXPECT_EQ(session.settings.gameIndex, options.settings.gameIndex);
    EXPECT_EQ(session.settings.hiddenLayerSizes, options.settings.hiddenLayerSizes);
    EXPECT_EQ(session.settings.hiddenLayerCount, 2);
    EXPECT_EQ(evolver.generationSize, 120u);
    EXPECT_EQ(session.organismPacks.size(), 120u);
    // 625 steps for a maximum time of 12.5 is 50 steps per second of game time.
    EXPECT_EQ(evolver.config.maxSteps, 625u);
    EXPECT_EQ(evolver.config.elitePercent, 0.25f);
    EXPECT_EQ(evolver.config.mutationRate, 0.5f);
    // The numeric settings map to enums: mutation 1 is Add, crossover 2 is TwoPoint, selection 2
    // is Tournament.
    EXPECT_EQ(evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(evolver.config.crossoverType, CrossoverType::TwoPoint);
    EXPECT_EQ(evolver.config.selectionType, SelectionType::Tournament);
    // constantSeed false turns keepEliteFitness off.
    EXPECT_FALSE(evolver.config.keepEliteFitness);
    EXPECT_TRUE(evolver.config.multithreadEpisodes);
    EXPECT_EQ(evolver.config.threadCount, 3u);

    // BuildSession can be called again on a built session; with 0 threads it switches
    // multithreaded episodes off.
    options.threads = 0;
    BuildSession(session, options);
    EXPECT_FALSE(session.evolver.config.multithreadEpisodes);
}

TEST(HeadlessRun, StepsCountEveryEpisodePlayedAndNoKeptElite)
{
    ASSERT_FALSE(GameTable().empty());
    for (bool constantSeed : {false, true})
    {
        EvolveOptions options = SmallRun(GameTable().front().index, 4);
        options.settings.constantSeed = constantSeed;
        // A quarter of 120 organisms gives the 30 that the steps loop skips.
        options.settings.elitePercent = 0.25f; // 30 elites
        EvolutionSession session(options.seed);
        BuildSession(session, options);
        for (int generation = 1; generation <= 2; ++generation)
        {
            const GenerationRecord row = RunNextGeneration(session, {});
            // With a constant seed the elites of the second generation keep their fitness and
            // are not played: their steps belong to the generation before.
            const uint32_t first = constantSeed && generation == 2 ? 30u : 0u;
            uint64_t steps = 0;
            for (uint32_t i = first; i < session.evolver.generationSize; ++i)
                steps += session.evolver.organisms[i].steps;
            EXPECT_EQ(row.organismSteps, steps) << constantSeed << " " << generation;
            // Every generation must record its elapsed time and a step rate.
            EXPECT_GT(row.seconds, 0.0f);
            EXPECT_GT(row.stepsPerSecond, 0.0);
        }
    }
}

// Sets every organism's network to give outputs far below or above one half, whatever the
// inputs: zero weights, and an output bias that the network's logistic of -z turns into an
// output near 0 (a large positive bias) or near 1 (a large negative one).
void FixOutputs(Organism& organism, bool high)
{
    NeuralNetwork& network = organism.network;
    std::fill(network.weights, network.weights + network.weightCount, 0.0f);
    // The entries at the output layer's weightOffset, one per output neuron, are the ones set to
    // the bias value.
    const Layer& output = network.layers[network.layerCount - 1];
    for (uint32_t j = 0; j < output.neuronCount; ++j)
        network.weights[output.weightOffset + j] = high ? -20.0f : 20.0f;
}

// A bird that never flaps falls from its start height to the floor in 38 steps, the crashing
// step included; one that always flaps meets the ceiling after a different number.
TEST(HeadlessRun, BestStepsIsTheEpisodeLengthOfTheBestOrganism)
{
    const GameEntry* flappy = FindGame("FlappyBird");
    ASSERT_NE(flappy, nullptr);
    EvolveOptions options = SmallRun(flappy->index, 2);
    options.settings.population = 20;
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    // Read after the build so the record's stepLimit can be compared with the evolver's
    // configuration.
    const uint32_t limit = session.evolver.config.maxSteps;

    for (uint32_t i = 0; i < 20; ++i)
        FixOutputs(session.evolver.organisms[i], false);
    // Every bird never flaps, so every episode lasts 38 steps and bestSteps is 38 whichever
    // organism is best.
    GenerationRecord row = RunNextGeneration(session, {});
    EXPECT_EQ(row.bestSteps, 38u);
    EXPECT_EQ(row.stepLimit, limit);
    // The formatted table row shows the best episode's length over the step limit.
    EXPECT_NE(FormatTableRow(row).find("38 / " + std::to_string(limit)), std::string::npos)
        << FormatTableRow(row);

    // One never-flapping bird among flapping ones: its length is reported only if it is the best.
    BuildSession(session, options);
    for (uint32_t i = 0; i < 20; ++i)
        FixOutputs(session.evolver.organisms[i], i != 7);
    row = RunNextGeneration(session, {});
    const Organism* organisms = session.evolver.organisms;
    ASSERT_EQ(organisms[7].steps, 38u);
    ASSERT_NE(organisms[0].steps, 38u) << "the two kinds of bird must live differently long";
    // The expected bestSteps follows whichever kind of bird scored higher, so the test holds
    // whichever way fitness ranks them.
    const bool neverFlapperWins = organisms[7].fitness > organisms[0].fitness;
    EXPECT_EQ(row.bestSteps, neverFlapperWins ? 38u : organisms[0].steps);
}

TEST(HeadlessRun, ProgressIsReportedWhileTheGenerationRunsAndEndsFull)
{
    ASSERT_FALSE(GameTable().empty());
    EvolveOptions options = SmallRun(GameTable().front().index, 2);
    // A thousand organisms with long episodes give the callback a generation with many episodes to
    // report on.
    options.settings.population = 1000;
    options.settings.maxTime = 60.0f;
    EvolutionSession session(options.seed);
    BuildSession(session, options);
    // The first generation runs unobserved so the observed one begins by breeding.
    RunNextGeneration(session, {});
    // The second generation breeds first; its progress must start from 0, not from the 1 the
    // first one ended with.
    std::vector<float> seen;
    RunNextGeneration(session, [&](float progress, double seconds) {
        EXPECT_GE(seconds, 0.0);
        seen.push_back(progress);
    });
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "progress went back";
    for (float progress : seen)
    {
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
    }
    // Once the generation ends, the session's progress is exactly 1, not merely close to it.
    EXPECT_EQ(session.generationProgress.load(), 1.0f);
}

TEST(HeadlessRun, AHeldOutTestReportsTheBestsMeanAndLeavesTheTrainingColumnsAlone)
{
    for (const char* game : {"FlappyBird", "Snake"})
    {
        EvolveOptions untested = SmallRun(FindGame(game)->index, 2);
        // Three training episodes with and without ten held-out test episodes; the test may add
        // bestTest but must not touch the training statistics.
        untested.settings.episodes = 3;
        EvolveOptions tested = untested;
        tested.settings.testEpisodes = 10;
        EvolveOptions testedOnOneThread = tested;
        testedOnOneThread.threads = 0;

        // Each run starts from a fresh session with the same seed, so the three can be compared
        // generation by generation.
        const std::vector<GenerationRecord> plain = RunGenerations(untested, 4);
        const std::vector<GenerationRecord> withTest = RunGenerations(tested, 4);
        const std::vector<GenerationRecord> oneThread = RunGenerations(testedOnOneThread, 4);
        for (size_t i = 0; i < plain.size(); ++i)
        {
            EXPECT_FALSE(plain[i].tested);
            ASSERT_TRUE(withTest[i].tested);
            EXPECT_EQ(Bits(withTest[i].average), Bits(plain[i].average)) << game << " " << i;
            EXPECT_EQ(Bits(withTest[i].maximum), Bits(plain[i].maximum)) << game << " " << i;
            EXPECT_EQ(Bits(withTest[i].minimum), Bits(plain[i].minimum)) << game << " " << i;
            EXPECT_EQ(withTest[i].organismSteps, plain[i].organismSteps) << game << " " << i;
            // The held-out result must also be the same whether it is computed on the calling
            // thread or on workers.
            EXPECT_EQ(Bits(oneThread[i].bestTest), Bits(withTest[i].bestTest)) << game << " " << i;
        }
    }
}
