/*
 * Checks one call of RunGeneration as the tests expect it: every organism is evaluated through the
 * step callback between the pre- and post-evaluation callbacks, and from the second call on a new
 * population is bred first. Cycle builds an evolver on a 2-[3]-1 network whose callbacks write
 * into a Recorder reached through config.userData. Each test sets rewards and episode lengths,
 * runs generations, and compares genes, fitness, steps, running flags, the random engine and the
 * worker threads used against numbers worked out from those settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

using evolver_test::Genes;
using evolver_test::SameBits;
using evolver_test::SmallConfig;

namespace
{
// A number unique to each thread object, unlike thread ids, which a finished thread may pass on.
int ThreadTag()
{
    // The thread_local is set on a thread's first call and kept after that; the atomic increment
    // keeps two workers starting together from taking the same tag.
    static std::atomic<int> next{0};
    thread_local const int tag = next++;
    return tag;
}

// The failAt value that makes every organism's first step throw; it lies apart from -1, meaning
// none, and from every index.
constexpr int kEveryOrganism = -2;

// What the callbacks saw, reached through the evolver's userData.
struct Recorder
{
    // The default reward of 1 makes fitness equal the step count, and an episode length of 0 lets
    // episodes run until maxSteps.
    explicit Recorder(uint32_t size)
        : starts(size), worker(size, -1), reward(size, 1.0f), episodeLength(size, 0)
    {
    }

    // Resets only what a generation records and keeps reward, episodeLength and failAt, so a test
    // can read the counts of the next generation alone.
    void ClearCounts()
    {
        for (std::atomic<uint32_t>& count : starts)
        {
            count = 0;
        }
        std::fill(worker.begin(), worker.end(), -1);
        preCalls = 0;
        postCalls = 0;
        totalSteps = 0;
    }

    std::vector<std::atomic<uint32_t>> starts; // first steps taken, per organism
    std::vector<int> worker;           // ThreadTag of the thread that ran organism i
    std::vector<float> reward;         // added to fitness on every step of organism i
    std::vector<uint32_t> episodeLength; // steps after which organism i ends its episode; 0 never
    int failAt = -1;                   // organism whose first step throws; -1 none
    // Atomic because worker threads add their steps at the same time.
    std::atomic<uint32_t> totalSteps{0};
    int preCalls = 0;
    int postCalls = 0;
    uint32_t stepsBeforePre = 0;
    uint32_t stepsBeforePost = 0;
};

// steps is still 0 on an episode's first step, so starts counts episodes begun, and failAt throws
// before any reward is added.
void RecordingStep(NetworkEvolver* evolver, Organism* organism, uint32_t index)
{
    Recorder& recorder = *static_cast<Recorder*>(evolver->config.userData);
    if (organism->steps == 0)
    {
        recorder.starts[index].fetch_add(1);
        recorder.worker[index] = ThreadTag();
        if (recorder.failAt == kEveryOrganism || recorder.failAt == static_cast<int>(index))
        {
            throw std::runtime_error("step failed at " + std::to_string(index));
        }
    }
    organism->fitness += recorder.reward[index];
    recorder.totalSteps.fetch_add(1);
    const uint32_t length = recorder.episodeLength[index];
    // steps counts the steps taken before this one, so with length 2 the call made at steps 1 ends
    // the episode after two steps.
    if (length != 0 && organism->steps + 1 >= length)
    {
        organism->running = false;
    }
}

void RecordingPre(NetworkEvolver* evolver, Organism*)
{
    Recorder& recorder = *static_cast<Recorder*>(evolver->config.userData);
    ++recorder.preCalls;
    recorder.stepsBeforePre = recorder.totalSteps;
}

void RecordingPost(NetworkEvolver* evolver, Organism*)
{
    Recorder& recorder = *static_cast<Recorder*>(evolver->config.userData);
    ++recorder.postCalls;
    recorder.stepsBeforePost = recorder.totalSteps;
}

// network and recorder are declared before evolver, so they exist when the evolver is built from
// them and outlive it when a Cycle is destroyed.
struct Cycle
{
    Cycle(uint32_t size, float elitePercent) : network(2, {3}, 1), recorder(size)
    {
        EvolverConfig config = SmallConfig(network, size, &RecordingStep);
        config.preEvaluationCallback = &RecordingPre;
        config.postEvaluationCallback = &RecordingPost;
        config.elitePercent = elitePercent;
        // Caps every episode at four steps: an organism with length 0 or above 4 stops after 4
        // steps and is still marked running.
        config.maxSteps = 4;
        evolver = NetworkEvolver(config);
        // The callbacks read userData from the evolver's own config, so it is set there after the
        // evolver is built.
        evolver.config.userData = &recorder;
    }

    void Threads(uint32_t count)
    {
        evolver.config.multithreadEpisodes = true;
        evolver.config.threadCount = count;
    }

    std::vector<std::vector<float>> AllGenes() const
    {
        std::vector<std::vector<float>> genes;
        for (uint32_t i = 0; i < evolver.generationSize; ++i)
        {
            genes.push_back(Genes(evolver.organisms[i]));
        }
        return genes;
    }

    // The index ranges that each worker thread ran, in index order.
    std::vector<std::pair<uint32_t, uint32_t>> WorkerRanges() const
    {
        // Indices are pushed in increasing order, so each list is sorted; organisms never started
        // keep worker -1 and are left out, which hides skipped elites.
        std::map<int, std::vector<uint32_t>> byWorker;
        for (uint32_t i = 0; i < evolver.generationSize; ++i)
        {
            if (recorder.worker[i] != -1)
            {
                byWorker[recorder.worker[i]].push_back(i);
            }
        }
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const auto& [tag, indices] : byWorker)
        {
            EXPECT_NE(tag, ThreadTag()) << "ran on the calling thread";
            // In a sorted list without repeats, the span from first to last equals the count only
            // when no index is missing.
            EXPECT_EQ(indices.back() - indices.front() + 1, indices.size()) << "not contiguous";
            ranges.emplace_back(indices.front(), indices.back() + 1);
        }
        // Map order follows thread tags, not indices.
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    NeuralNetwork network;
    Recorder recorder;
    NetworkEvolver evolver;
};

// Only std::runtime_error is caught; any other exception fails the test. The breeding test treats
// "no error" as success.
std::string GenerationError(NetworkEvolver& evolver)
{
    try
    {
        evolver.RunGeneration();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}

// A selection callback that never writes its parent pointer, so no organism is chosen.
void NoParent(Organism*, Organism**) {}
} // namespace

// Worked case with maxSteps 4: lengths 1,0,2,0,4,7 give 1,4,2,4,4,4 steps, 19 in all; organisms 0,
// 2 and 4 end their own episodes and the rest are cut off still running.
TEST(GenerationCycle, FirstGenerationOnlyEvaluatesTheDrawnWeights)
{
    Cycle cycle(6, 0.5f);
    cycle.recorder.episodeLength = {1, 0, 2, 0, 4, 7};
    const auto before = cycle.AllGenes();
    // Equality after the call shows the first generation draws no random numbers.
    const std::mt19937 engine = cycle.evolver.randomEngine;

    cycle.evolver.RunGeneration();

    EXPECT_EQ(cycle.evolver.generation, 1u);
    EXPECT_EQ(cycle.AllGenes(), before);
    EXPECT_EQ(cycle.evolver.randomEngine, engine);
    EXPECT_EQ(cycle.recorder.preCalls, 1);
    EXPECT_EQ(cycle.recorder.postCalls, 1);
    EXPECT_EQ(cycle.recorder.stepsBeforePre, 0u);
    EXPECT_EQ(cycle.recorder.stepsBeforePost, 1u + 4 + 2 + 4 + 4 + 4);

    const uint32_t steps[] = {1, 4, 2, 4, 4, 4};
    const bool running[] = {false, true, false, true, false, true};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(cycle.evolver.organisms[i].steps, steps[i]) << i;
        EXPECT_EQ(cycle.evolver.organisms[i].running, running[i]) << i;
        EXPECT_EQ(cycle.evolver.organisms[i].fitness, static_cast<float>(steps[i])) << i;
        EXPECT_EQ(cycle.recorder.starts[i], 1u) << i;
    }
}

TEST(GenerationCycle, ElitesLeadTheNextPopulationInFitnessOrder)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Cycle cycle(1000, 0.2f);
        cycle.evolver.config.keepEliteFitness = keep;
        for (uint32_t i = 0; i < 1000; ++i)
        {
            // 37 and 1000 share no factor, so the rewards are 0 to 999, each once, and the ranking
            // has no ties.
            cycle.recorder.reward[i] = static_cast<float>((i * 37) % 1000);
            cycle.recorder.episodeLength[i] = 1;
        }
        cycle.evolver.RunGeneration();
        std::vector<uint32_t> order(1000);
        for (uint32_t i = 0; i < 1000; ++i)
        {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return cycle.recorder.reward[a] > cycle.recorder.reward[b];
        });
        const auto before = cycle.AllGenes();

        cycle.evolver.CreateNextGeneration();

        for (uint32_t j = 0; j < 1000; ++j)
        {
            const Organism& organism = cycle.evolver.organisms[j];
            ASSERT_NE(organism.inputs, nullptr);
            // elitePercent 0.2 of 1000 gives 200 elites in descending fitness; with
            // keepEliteFitness they keep fitness and their one step and are marked finished,
            // otherwise they are reset like children.
            if (j < 200)
            {
                ASSERT_TRUE(SameBits(Genes(organism), before[order[j]])) << j;
                EXPECT_EQ(organism.fitness, keep ? cycle.recorder.reward[order[j]] : 0.0f);
                EXPECT_EQ(organism.steps, keep ? 1u : 0u);
                EXPECT_EQ(organism.running, !keep);
            }
            else
            {
                EXPECT_EQ(organism.fitness, 0.0f);
                EXPECT_EQ(organism.steps, 0u);
                EXPECT_TRUE(organism.running);
            }
        }
    }
}

TEST(GenerationCycle, WholePopulationEliteBreedsNoChildren)
{
    // Every organism is an elite and no child is bred, so the Custom types without callbacks must
    // never be used.
    Cycle cycle(5, 1.0f);
    cycle.recorder.reward = {1.0f, 5.0f, 3.0f, 2.0f, 4.0f};
    cycle.evolver.config.crossoverType = CrossoverType::Custom; // no callbacks: nothing may need them
    cycle.evolver.config.mutationType = MutationType::Custom;
    cycle.evolver.RunGeneration();
    const auto before = cycle.AllGenes();
    const std::mt19937 engine = cycle.evolver.randomEngine;

    cycle.evolver.RunGeneration();

    EXPECT_EQ(cycle.evolver.generation, 2u);
    EXPECT_EQ(cycle.evolver.randomEngine, engine); // no selection, crossover or mutation draw
    // Rewards 5,4,3,2,1 sit at indices 1,4,2,3,0; four steps each scale fitness but keep that
    // order.
    const uint32_t order[] = {1, 4, 2, 3, 0};
    for (uint32_t j = 0; j < 5; ++j)
    {
        EXPECT_TRUE(SameBits(Genes(cycle.evolver.organisms[j]), before[order[j]])) << j;
    }
}

TEST(GenerationCycle, KeptElitesAreNotRunAgain)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Cycle cycle(10, 0.3f);
        cycle.evolver.config.keepEliteFitness = keep;
        // Fitness is 4i, so with elitePercent 0.3 the elites 9, 8 and 7 land at 0 to 2 with
        // fitness 36, 32 and 28, that is 4*(9-i).
        cycle.recorder.reward = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        cycle.evolver.RunGeneration();
        cycle.recorder.ClearCounts();
        // An organism run again now scores -4 in all, which tells a rerun elite from a kept one.
        cycle.recorder.reward.assign(10, -1.0f);

        cycle.evolver.RunGeneration();

        for (uint32_t i = 0; i < 10; ++i)
        {
            const Organism& organism = cycle.evolver.organisms[i];
            if (i < 3 && keep)
            {
                EXPECT_EQ(cycle.recorder.starts[i], 0u) << i;
                EXPECT_EQ(organism.fitness, 4.0f * static_cast<float>(9 - i)) << i;
            }
            else
            {
                EXPECT_EQ(cycle.recorder.starts[i], 1u) << i;
                EXPECT_EQ(organism.fitness, -4.0f) << i;
            }
            EXPECT_EQ(organism.steps, 4u);
        }
    }
}

TEST(GenerationCycle, PendingKeepTakesEffectAfterTheNextEvaluation)
{
    Cycle cycle(10, 0.3f);
    cycle.evolver.RunGeneration();
    // The next call copies this into config.keepEliteFitness but still evaluates its own elites;
    // only the call after that skips them.
    cycle.evolver.keepEliteFitnessPending = true;

    cycle.recorder.ClearCounts();
    cycle.evolver.RunGeneration();
    EXPECT_EQ(cycle.recorder.starts[0], 1u); // this generation still runs its elites
    EXPECT_TRUE(cycle.evolver.config.keepEliteFitness);
    EXPECT_TRUE(cycle.evolver.keepEliteFitnessPending);

    cycle.recorder.ClearCounts();
    cycle.evolver.RunGeneration();
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(cycle.recorder.starts[i], i < 3 ? 0u : 1u) << i;
    }
}

TEST(GenerationCycle, WorkerThreadsSplitTheOrganismsIntoContiguousRanges)
{
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case
    {
        uint32_t size;
        uint32_t threads;
        bool skipElites; // elitePercent 0.2 with kept fitness: the second generation starts at 2
        Ranges expected;
    };
    // Each thread gets size/threads organisms and the remainder adds one to each of the last
    // threads: 10 over 3 is 3,3,4; 10 over 4 is 2,2,3,3; 3 over 8 gives the last three one each.
    // With kept elites, 8 organisms from index 2 split 2 each.
    const Case cases[] = {
        {10, 3, false, {{0, 3}, {3, 6}, {6, 10}}},
        {10, 4, true, {{2, 4}, {4, 6}, {6, 8}, {8, 10}}},
        {10, 4, false, {{0, 2}, {2, 4}, {4, 7}, {7, 10}}},
        {3, 8, false, {{0, 1}, {1, 2}, {2, 3}}}, // the first five threads have nothing to run
        {7, 1, false, {{0, 7}}},
        {1, 10, false, {{0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size * 100 + c.threads);
        Cycle cycle(c.size, 0.2f);
        cycle.Threads(c.threads);
        cycle.evolver.config.keepEliteFitness = c.skipElites;
        if (c.skipElites)
        {
            cycle.evolver.RunGeneration();
            cycle.recorder.ClearCounts();
        }
        cycle.evolver.RunGeneration();

        EXPECT_EQ(cycle.WorkerRanges(), c.expected);
        const uint32_t first = c.expected.front().first;
        for (uint32_t i = 0; i < c.size; ++i)
        {
            EXPECT_EQ(cycle.recorder.starts[i], i < first ? 0u : 1u) << i;
        }
        // Each evaluated organism runs the 4-step cap.
        EXPECT_EQ(cycle.recorder.stepsBeforePost, 4 * (c.size - first));
    }
}

TEST(GenerationCycle, NoThreadCountRunsOnTheCallingThread)
{
    Cycle cycle(6, 0.2f);
    cycle.Threads(0);
    cycle.evolver.RunGeneration();
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(cycle.recorder.worker[i], ThreadTag());
        EXPECT_EQ(cycle.recorder.starts[i], 1u);
    }
}

TEST(GenerationCycle, AFailingStepReachesTheCallerAndTheGenerationDoesNotCount)
{
    struct Case
    {
        uint32_t threads; // 0: single-threaded
        int failAt;
        std::vector<uint32_t> started;
    };
    // A thread stops at the first throw in its range and the others finish theirs:
    // single-threaded, 0 to 4 start; with three threads only 5 is missed; with ten, each runs its
    // one organism; failing everywhere starts only 0, 3 and 6.
    const Case cases[] = {
        {0, 4, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        {3, 4, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1}}, // ranges [0,3) [3,6) [6,10)
        {10, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {3, kEveryOrganism, {1, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.threads);
        Cycle cycle(10, 0.2f);
        if (c.threads != 0)
        {
            cycle.Threads(c.threads);
        }
        cycle.recorder.failAt = c.failAt;
        const std::string message = GenerationError(cycle.evolver);
        // When several organisms fail, which message arrives is not fixed, so only the prefix is
        // checked.
        EXPECT_EQ(message.rfind("step failed at ", 0), 0u) << message;
        if (c.failAt >= 0)
        {
            EXPECT_EQ(message, "step failed at " + std::to_string(c.failAt));
        }
        EXPECT_EQ(cycle.evolver.generation, 0u);
        EXPECT_EQ(cycle.recorder.postCalls, 0);
        for (uint32_t i = 0; i < 10; ++i)
        {
            EXPECT_EQ(cycle.recorder.starts[i], c.started[i]) << i;
        }

        // The next call evaluates again and counts.
        cycle.recorder.failAt = -1;
        cycle.evolver.RunGeneration();
        EXPECT_EQ(cycle.evolver.generation, 1u);
    }
}

TEST(GenerationCycle, AFailedBreedingStepLeavesThePopulationInstalled)
{
    struct Case
    {
        const char* name;
        std::function<void(NetworkEvolver&)> setUp;
        const char* message;
        const char* messageWithoutChildren; // the same settings when every organism is an elite
    };
    const char* none = "no error";
    // The last column is the outcome when every organism is an elite: bad selection or mutation
    // types and a missing selection callback still throw, the other cases do not.
    const Case cases[] = {
        {"selection 4", [](NetworkEvolver& e) { e.config.selectionType = static_cast<SelectionType>(4); },
         "Selection type is incorrectly defined", "Selection type is incorrectly defined"},
        {"selection -1", [](NetworkEvolver& e) { e.config.selectionType = static_cast<SelectionType>(-1); },
         "Selection type is incorrectly defined", "Selection type is incorrectly defined"},
        {"custom selection", [](NetworkEvolver& e) { e.config.selectionType = SelectionType::Custom; },
         "Selection callback cannot be nullptr when selection type is custom",
         "Selection callback cannot be nullptr when selection type is custom"},
        {"no parent chosen",
         [](NetworkEvolver& e) {
             e.config.selectionType = SelectionType::Custom;
             e.selectionCallback = &NoParent;
         },
         "Selection callback must choose an organism of the population", none},
        {"crossover 6", [](NetworkEvolver& e) { e.config.crossoverType = static_cast<CrossoverType>(6); },
         "Crossover type is incorrectly defined", none},
        {"custom crossover", [](NetworkEvolver& e) { e.config.crossoverType = CrossoverType::Custom; },
         "Crossover callback cannot be nullptr when crossover type is custom", none},
        {"mutation 3", [](NetworkEvolver& e) { e.config.mutationType = static_cast<MutationType>(3); },
         "Mutation type is incorrectly defined", "Mutation type is incorrectly defined"},
        {"mutation -128", [](NetworkEvolver& e) { e.config.mutationType = static_cast<MutationType>(-128); },
         "Mutation type is incorrectly defined", "Mutation type is incorrectly defined"},
        {"custom mutation", [](NetworkEvolver& e) { e.config.mutationType = MutationType::Custom; },
         "Mutation callback cannot be nullptr when mutation type is custom", none},
    };
    for (const Case& c : cases)
    {
        for (const float elitePercent : {0.3f, 1.0f})
        {
            SCOPED_TRACE(std::string(c.name) + (elitePercent == 1.0f ? " all elite" : ""));
            Cycle cycle(10, elitePercent);
            cycle.recorder.reward = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
            cycle.evolver.RunGeneration();
            const uint64_t hash = evolver_test::PopulationHash(cycle.evolver);
            // The array pointer and the hash together show a failed breeding neither swapped in
            // another organism array nor changed this one.
            const Organism* population = cycle.evolver.organisms;
            c.setUp(cycle.evolver);

            const std::string expected = elitePercent == 1.0f ? c.messageWithoutChildren : c.message;
            EXPECT_EQ(GenerationError(cycle.evolver), expected);
            if (expected != none)
            {
                EXPECT_EQ(cycle.evolver.organisms, population);
                EXPECT_EQ(evolver_test::PopulationHash(cycle.evolver), hash);
                EXPECT_EQ(cycle.evolver.generation, 1u);
            }
        }
    }
}

TEST(GenerationCycle, NotANumberFitnessRanksLast)
{
    Cycle cycle(5, 0.4f);
    // NaN compares false with every value; the two elites of 0.4 over 5 must be indices 2 and 4,
    // rewards 3 and 2, with both NaN organisms ranked below them.
    cycle.recorder.reward = {NAN, 1.0f, 3.0f, NAN, 2.0f};
    cycle.recorder.episodeLength.assign(5, 1);
    cycle.evolver.RunGeneration();
    const auto before = cycle.AllGenes();

    cycle.evolver.CreateNextGeneration();

    EXPECT_TRUE(SameBits(Genes(cycle.evolver.organisms[0]), before[2]));
    EXPECT_TRUE(SameBits(Genes(cycle.evolver.organisms[1]), before[4]));
}
