#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"
#include "evolver/RandomDraws.h"

using evolver_test::Genes;
using evolver_test::PopulationHash;
using evolver_test::Replay;
using evolver_test::SameBits;
using evolver_test::SmallConfig;

namespace
{
// One step: the fitness is the organism's first gene, so every organism scores differently.
void ScoreFirstGene(NetworkEvolver*, Organism* organism, uint32_t)
{
    organism->fitness = organism->network.weights[0];
    organism->running = false;
}

// Predicts the draws of one Tournament pick: both parents from one candidate list.
void ReplayTournament(Replay& replay, const std::vector<float>& fitness, uint32_t size,
                      uint32_t& parentA, uint32_t& parentB)
{
    const uint32_t n = static_cast<uint32_t>(fitness.size());
    float bestFitness = 0.0f;
    float secondFitness = 0.0f;
    for (uint32_t c = 0; c < size; ++c)
    {
        const uint32_t candidate = replay.Index(n - 1);
        if (c == 0)
        {
            parentA = candidate;
            parentB = candidate;
        }
        if (fitness[candidate] >= bestFitness)
        {
            parentB = parentA;
            secondFitness = bestFitness;
            parentA = candidate;
            bestFitness = fitness[candidate];
        }
        else if (fitness[candidate] > secondFitness)
        {
            parentB = candidate;
            secondFitness = fitness[candidate];
        }
    }
}

uint32_t ReplayRanked(Replay& replay, const std::vector<uint32_t>& order)
{
    const uint32_t n = static_cast<uint32_t>(order.size());
    const float step = 2.0f / static_cast<float>(n * (n + 1));
    const float u = replay.Random01();
    float sum = 0.0f;
    for (uint32_t r = 0; r < n; ++r)
    {
        sum += static_cast<float>(n - r) * step;
        if (sum >= u)
        {
            return order[r];
        }
    }
    return order[n - 1];
}
} // namespace

// Elites first in fitness order, then for each child its selection draws and its crossover
// draws, and only after the last child the mutation draws of each child in order.
TEST(Breeding, DrawsFollowTheDocumentedOrder)
{
    for (const SelectionType selection : {SelectionType::Ranked, SelectionType::Tournament})
    {
        SCOPED_TRACE(static_cast<int>(selection));
        const NeuralNetwork network(3, {2}, 1); // 11 genes
        EvolverConfig config = SmallConfig(network, 6, &ScoreFirstGene);
        config.elitePercent = 0.34f; // 2 elites
        config.selectionType = selection;
        config.tournamentSize = 4;
        config.crossoverType = selection == SelectionType::Ranked ? CrossoverType::Point
                                                                  : CrossoverType::TwoPoint;
        config.mutationType = selection == SelectionType::Ranked ? MutationType::Set
                                                                 : MutationType::Add;
        config.mutationRate = 0.6f;
        config.mutationScale = 0.25f;
        NetworkEvolver evolver(config);
        evolver.RunGeneration();
        evolver.RunGeneration(); // the ranking now starts from a bred order

        std::vector<std::vector<float>> old;
        std::vector<float> fitness;
        for (uint32_t i = 0; i < 6; ++i)
        {
            old.push_back(Genes(evolver.organisms[i]));
            fitness.push_back(evolver.organisms[i].fitness);
        }
        // Children may tie with their parents: equal fitnesses keep the previous ranking order.
        std::vector<uint32_t> order(evolver.ranking, evolver.ranking + 6);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return fitness[a] > fitness[b]; });
        Replay replay{evolver.randomEngine};

        std::vector<std::vector<float>> expected = {old[order[0]], old[order[1]]};
        for (uint32_t i = 2; i < 6; ++i)
        {
            uint32_t a = 0;
            uint32_t b = 0;
            if (selection == SelectionType::Ranked)
            {
                a = ReplayRanked(replay, order);
                b = ReplayRanked(replay, order);
            }
            else
            {
                ReplayTournament(replay, fitness, 4, a, b);
            }
            std::vector<float> child = old[a];
            uint32_t begin = replay.Index(10);
            uint32_t end = 11;
            if (selection == SelectionType::Tournament)
            {
                const uint32_t second = replay.Index(10);
                end = std::max(begin, second);
                begin = std::min(begin, second);
            }
            for (uint32_t g = begin; g < end; ++g)
            {
                child[g] = old[b][g];
            }
            expected.push_back(child);
        }
        NormalDistribution normal;
        for (uint32_t i = 2; i < 6; ++i)
        {
            for (float u = replay.Random01(); 0.6f > u; u = replay.Random01())
            {
                if (selection == SelectionType::Ranked)
                {
                    const uint32_t gene = replay.Index(10);
                    expected[i][gene] = replay.Uniform();
                }
                else
                {
                    const uint32_t gene = replay.Index(11);
                    const float moved = normal(replay.engine) * 0.25f + expected[i][gene];
                    expected[i][gene] = std::clamp(moved, -1.0f, 1.0f);
                }
            }
        }

        evolver.CreateNextGeneration();

        for (uint32_t i = 0; i < 6; ++i)
        {
            EXPECT_TRUE(SameBits(Genes(evolver.organisms[i]), expected[i])) << i;
        }
        EXPECT_EQ(evolver.randomEngine, replay.engine);
    }
}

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

std::vector<uint64_t> HashesOverGenerations(uint32_t threads, bool multithreaded,
                                            SelectionType selection)
{
    const NeuralNetwork network(4, {6}, 2);
    EvolverConfig config = SmallConfig(network, 240, &ToyStep);
    config.preEvaluationCallback = &ToyPrepare;
    config.maxSteps = 50;
    config.seed = 99;
    config.elitePercent = 0.1f;
    config.keepEliteFitness = true;
    config.selectionType = selection;
    config.crossoverType = CrossoverType::ArithmeticProportional;
    config.mutationType = MutationType::Add;
    config.mutationRate = 0.3f;
    config.multithreadEpisodes = multithreaded;
    config.threadCount = threads;
    NetworkEvolver evolver(config);
    std::vector<uint64_t> hashes;
    for (int generation = 0; generation < 6; ++generation)
    {
        evolver.RunGeneration();
        hashes.push_back(PopulationHash(evolver));
    }
    return hashes;
}
} // namespace

TEST(Evolution, OneSeedGivesOnePopulationOnAnyNumberOfThreads)
{
    for (const SelectionType selection : {SelectionType::Proportional, SelectionType::Tournament})
    {
        const std::vector<uint64_t> reference = HashesOverGenerations(1, false, selection);
        EXPECT_EQ(HashesOverGenerations(1, false, selection), reference);
        for (const uint32_t threads : {0u, 1u, 3u, 10u, 300u})
        {
            EXPECT_EQ(HashesOverGenerations(threads, true, selection), reference) << threads;
        }
    }
}
