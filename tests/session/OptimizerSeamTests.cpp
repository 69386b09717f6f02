// Another way to make the next population runs through the session's evaluation unchanged:
// a plain random search, kept here in the tests, stands in for an evolution strategy.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "session/Episode.h"
#include "session/EvolutionSession.h"
#include "session/GameTable.h"

namespace
{
// Random search around the best network seen: organism 0 is that network itself, every other
// one the same weights plus normal noise. Its whole state lives here, as an evolution
// strategy's mean and step size would.
struct RandomSearch
{
    std::mt19937 engine{7};
    std::vector<float> best;        // weights of the best organism evaluated so far
    float bestFitness = -INFINITY;  // its fitness
    std::vector<float> told;        // every fitness told, generation after generation

    static void Next(NetworkEvolver* evolver)
    {
        RandomSearch& search = *static_cast<RandomSearch*>(evolver->config.optimizerState);
        for (uint32_t i = 0; i < evolver->generationSize; ++i)
        {
            const Organism& organism = evolver->organisms[i];
            search.told.push_back(organism.fitness);
            if (organism.fitness > search.bestFitness)
            {
                search.bestFitness = organism.fitness;
                search.best.assign(organism.network.weights, organism.network.weights + organism.network.weightCount);
            }
        }
        std::normal_distribution<float> noise(0.0f, 0.5f);
        for (uint32_t i = 0; i < evolver->generationSize; ++i)
        {
            float* weights = evolver->organisms[i].network.weights;
            for (size_t w = 0; w < search.best.size(); ++w)
                weights[w] = search.best[w] + (i == 0 ? 0.0f : noise(search.engine));
        }
    }
};

struct SearchRun
{
    std::vector<std::vector<float>> fitness; // per generation, per organism
    std::vector<float> bestFitness;          // the search's best after each generation's telling
};

SearchRun Search(bool multithread, int episodes)
{
    EvolutionSession session(99);
    session.SelectGame(FindGame("PoleBalancer")->index);
    Settings settings = session.settings;
    settings.population = 100;
    settings.maxTime = 10.0f;
    settings.episodes = episodes;
    settings.constantSeed = true;
    settings.multithreadEpisodes = multithread;
    session.ChangeSettings(settings);
    session.BuildPopulation();
    RandomSearch search;
    session.evolver.config.nextPopulation = RandomSearch::Next;
    session.evolver.config.optimizerState = &search;

    SearchRun run;
    for (int generation = 0; generation < 5; ++generation)
    {
        session.evolver.RunGeneration();
        // The session's evaluation ran: every episode counted, within the step limit.
        EXPECT_EQ(session.generationProgress.load(), 1.0f);
        std::vector<float> fitness;
        for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
        {
            const Organism& organism = session.evolver.organisms[i];
            EXPECT_GE(organism.steps, static_cast<uint32_t>(episodes));
            EXPECT_LE(organism.steps, session.OrganismStepLimit());
            fitness.push_back(organism.fitness);
        }
        // The candidate asked for is the one evaluated: organism 0, the best network so far
        // replayed from the kept start states, scores exactly its remembered fitness.
        if (generation > 0)
        {
            EXPECT_EQ(fitness[0], search.bestFitness) << "generation " << generation;
            // And the session scores it as one plays its episodes by hand.
            NeuralNetwork network = session.evolver.organisms[0].network;
            std::unique_ptr<GameSystem::DataPack> pack(session.game->CreatePack());
            std::vector<float> inputs(static_cast<size_t>(session.game->GetInputCount()));
            float total = 0.0f;
            for (int k = 0; k < episodes; ++k)
                total += PlayEpisode(*session.game, *session.startPacks[static_cast<size_t>(k)], network, *pack,
                                     inputs.data(), session.evolver.config.maxSteps)
                             .fitness;
            EXPECT_EQ(fitness[0], episodes == 1 ? total : total / static_cast<float>(episodes));
        }
        run.fitness.push_back(fitness);
        run.bestFitness.push_back(search.bestFitness);
    }
    EXPECT_EQ(search.told.size(), 4u * 100u); // told after each generation but the last
    return run;
}
} // namespace

TEST(OptimizerSeam, ARandomSearchRunsThroughTheSessionsEvaluationOnAnyThreadCount)
{
    for (const int episodes : {1, 3})
    {
        SCOPED_TRACE(episodes);
        const SearchRun single = Search(false, episodes);
        const SearchRun pooled = Search(true, episodes);
        EXPECT_EQ(single.fitness, pooled.fitness);
        // The search only ever keeps a better network (nothing is told after generation 0).
        for (size_t g = 2; g < single.bestFitness.size(); ++g)
            EXPECT_GE(single.bestFitness[g], single.bestFitness[g - 1]);
    }
}
