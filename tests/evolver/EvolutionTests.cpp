#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"

using evolver_test::PopulationHash;
using evolver_test::SmallConfig;

namespace
{
// False and true as -3 and 3: weights stay within [-1, 1] under Add mutation, so the inputs
// carry the scale that the hidden layer needs.
constexpr float kXorInputs[4][2] = {{-3, -3}, {-3, 3}, {3, -3}, {3, 3}};
constexpr float kXorTargets[4] = {0, 1, 1, 0};

void XorPrepare(NetworkEvolver* evolver, Organism* organisms)
{
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        organisms[i].inputs[0] = kXorInputs[0][0];
        organisms[i].inputs[1] = kXorInputs[0][1];
    }
}

// One step per case; each step scores 1 - |output - target| and shows the next case.
void XorStep(NetworkEvolver*, Organism* organism, uint32_t)
{
    const uint32_t round = organism->steps;
    organism->fitness += 1.0f - std::fabs(organism->network.activations[0] - kXorTargets[round]);
    if (round + 1 < 4)
    {
        organism->inputs[0] = kXorInputs[round + 1][0];
        organism->inputs[1] = kXorInputs[round + 1][1];
    }
}

float BestFitness(const NetworkEvolver& evolver)
{
    float best = evolver.organisms[0].fitness;
    for (uint32_t i = 1; i < evolver.generationSize; ++i)
    {
        best = std::max(best, evolver.organisms[i].fitness);
    }
    return best;
}
} // namespace

TEST(Evolution, LearnsTowardXor)
{
    const NeuralNetwork network(2, {4}, 1);
    EvolverConfig config = SmallConfig(network, 150, &XorStep);
    config.preEvaluationCallback = &XorPrepare;
    config.maxSteps = 4;
    config.seed = 2024;
    config.elitePercent = 0.1f;
    config.selectionType = SelectionType::Ranked;
    config.crossoverType = CrossoverType::Uniform;
    config.mutationType = MutationType::Add;
    config.mutationRate = 0.8f;
    config.mutationScale = 0.5f;
    NetworkEvolver evolver(config);

    evolver.RunGeneration();
    const float first = BestFitness(evolver);
    float previous = first;
    for (int generation = 0; generation < 60; ++generation)
    {
        evolver.RunGeneration();
        const float best = BestFitness(evolver);
        // The best network is kept as an elite and its episode is deterministic.
        EXPECT_GE(best, previous);
        previous = best;
    }
    EXPECT_GT(previous, first + 0.4f);
    EXPECT_GT(previous, 2.75f); // mean error below 0.32 on the four cases, from about 0.45
}

namespace
{
void ToyPrepare(NetworkEvolver* evolver, Organism* organisms)
{
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        for (uint32_t k = 0; k < evolver->inputCount; ++k)
        {
            organisms[i].inputs[k] = static_cast<float>(i % 7) * 0.1f + static_cast<float>(k) * 0.05f;
        }
    }
}

// A small deterministic game: the outputs steer the next inputs and may end the episode early.
void ToyStep(NetworkEvolver* evolver, Organism* organism, uint32_t)
{
    const float* outputs = organism->network.activations;
    organism->fitness += outputs[0] - outputs[1];
    for (uint32_t k = 0; k < evolver->inputCount; ++k)
    {
        organism->inputs[k] = outputs[k % 2] * static_cast<float>(k + 1) -
                              static_cast<float>(organism->steps) * 0.01f;
    }
    if (outputs[0] > 0.8f)
    {
        organism->running = false;
    }
}

// One seeded run: its breeding operators and elites, and the population hash after
// kPinnedGenerations generations, recorded from the evolver as it breeds now. A change to any
// draw, its order or the arithmetic of an operator changes the hash.
struct PinnedRun
{
    const char* name;
    SelectionType selection;
    CrossoverType crossover;
    MutationType mutation;
    float elitePercent;
    bool keepEliteFitness;
    uint64_t hash;
};

constexpr int kPinnedGenerations = 6;

// Every selection, crossover and mutation type, each in at least one run.
constexpr PinnedRun kPinnedRuns[] = {
    {"ProportionalArithmeticProportionalAdd", SelectionType::Proportional, CrossoverType::ArithmeticProportional,
     MutationType::Add, 0.1f, true, 0xd050a4ce738b9194ull},
    {"TournamentArithmeticProportionalAdd", SelectionType::Tournament, CrossoverType::ArithmeticProportional,
     MutationType::Add, 0.1f, true, 0x6a7ee766d27b1ac7ull},
    {"RankedUniformSet", SelectionType::Ranked, CrossoverType::Uniform, MutationType::Set, 0.1f, false,
     0x78e35aafe943dcc8ull},
    {"RankedPointAdd", SelectionType::Ranked, CrossoverType::Point, MutationType::Add, 0.34f, true,
     0x814756dc714c16a2ull},
    {"TournamentTwoPointSet", SelectionType::Tournament, CrossoverType::TwoPoint, MutationType::Set, 0.0f, false,
     0x5d474b8e3f881bb5ull},
    {"ProportionalArithmeticAdd", SelectionType::Proportional, CrossoverType::Arithmetic, MutationType::Add, 0.05f,
     false, 0x199963abc61a770aull},
};

// The configuration of a pinned run, episodes on threads workers when multithreaded.
EvolverConfig PinnedConfig(const PinnedRun& run, bool multithreaded, uint32_t threads)
{
    static const NeuralNetwork network(4, {6}, 2); // the evolver copies it at construction
    EvolverConfig config = SmallConfig(network, 240, &ToyStep);
    config.preEvaluationCallback = &ToyPrepare;
    config.maxSteps = 50;
    config.seed = 99;
    config.elitePercent = run.elitePercent;
    config.keepEliteFitness = run.keepEliteFitness;
    config.selectionType = run.selection;
    config.crossoverType = run.crossover;
    config.mutationType = run.mutation;
    config.mutationRate = 0.3f;
    config.mutationScale = 0.25f;
    config.tournamentSize = 4;
    config.multithreadEpisodes = multithreaded;
    config.threadCount = threads;
    return config;
}

// The population hash after each generation of run on threads workers (0 or !multithreaded:
// the calling thread).
std::vector<uint64_t> HashesOverGenerations(const PinnedRun& run, uint32_t threads, bool multithreaded)
{
    const EvolverConfig config = PinnedConfig(run, multithreaded, threads);
    NetworkEvolver evolver(config);
    std::vector<uint64_t> hashes;
    for (int generation = 0; generation < kPinnedGenerations; ++generation)
    {
        evolver.RunGeneration();
        hashes.push_back(PopulationHash(evolver));
    }
    return hashes;
}

// As HashesOverGenerations, with each generation's episodes split between `parts` evolvers that
// hold the same population: each plays its share (evaluationStride), then every organism's
// result is copied from the evolver that played it into all the others before they breed, as
// processes that exchange only their organisms' results do. The hashes are those of part 0.
std::vector<uint64_t> HashesOfSplitRun(const PinnedRun& run, uint32_t parts, uint32_t threads)
{
    const EvolverConfig config = PinnedConfig(run, threads > 0, threads);
    std::vector<NetworkEvolver> evolvers;
    for (uint32_t part = 0; part < parts; ++part)
    {
        evolvers.emplace_back(config);
        evolvers.back().evaluationStride = parts;
        evolvers.back().evaluationOffset = part;
    }
    std::vector<uint64_t> hashes;
    for (int generation = 0; generation < kPinnedGenerations; ++generation)
    {
        for (NetworkEvolver& evolver : evolvers)
        {
            evolver.RunGeneration();
        }
        for (uint32_t i = 0; i < config.generationSize; ++i)
        {
            const Organism& played = evolvers[i % parts].organisms[i];
            for (NetworkEvolver& evolver : evolvers)
            {
                evolver.organisms[i].steps = played.steps;
                evolver.organisms[i].fitness = played.fitness;
                evolver.organisms[i].running = played.running;
            }
        }
        hashes.push_back(PopulationHash(evolvers[0]));
    }
    return hashes;
}

void PrintTo(const PinnedRun& run, std::ostream* out)
{
    *out << run.name;
}

class PinnedEvolution : public ::testing::TestWithParam<PinnedRun>
{
};
} // namespace

TEST_P(PinnedEvolution, OneSeedBreedsThePinnedPopulationOnAnyNumberOfThreads)
{
    const PinnedRun& run = GetParam();
    const std::vector<uint64_t> reference = HashesOverGenerations(run, 1, false);
    EXPECT_EQ(reference.back(), run.hash) << run.name << ": population hash 0x" << std::hex << reference.back();
    EXPECT_EQ(HashesOverGenerations(run, 1, false), reference);
    for (const uint32_t threads : {0u, 1u, 3u, 10u, 300u})
    {
        EXPECT_EQ(HashesOverGenerations(run, threads, true), reference) << threads << " threads";
    }
}

TEST_P(PinnedEvolution, EpisodesSplitBetweenEvolversBreedThePinnedPopulation)
{
    const PinnedRun& run = GetParam();
    const std::vector<uint64_t> reference = HashesOverGenerations(run, 1, false);
    // 7 parts: 240 organisms do not divide by it, so the shares differ in size.
    EXPECT_EQ(HashesOfSplitRun(run, 2, 0), reference) << "2 parts";
    EXPECT_EQ(HashesOfSplitRun(run, 7, 0), reference) << "7 parts";
    EXPECT_EQ(HashesOfSplitRun(run, 3, 3), reference) << "3 parts on 3 threads each";
}

INSTANTIATE_TEST_SUITE_P(Operators, PinnedEvolution, ::testing::ValuesIn(kPinnedRuns),
                         [](const ::testing::TestParamInfo<PinnedRun>& info) { return std::string(info.param.name); });
