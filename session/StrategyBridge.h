#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "evolver/NetworkEvolver.h"
#include "session/Settings.h"
#include "strategies/Strategy.h"

// An evolution strategy (strategies/) in place of the genetic algorithm's breeding, through the
// evolver's nextPopulation seam: the evolver keeps evaluating the organisms as for the GA, and
// between generations the bridge tells the strategy their fitnesses, asks it for the next
// candidates and writes candidate k into organism k's weights. A candidate is the network's flat
// weight array (NeuralNetwork::weights), so the dimension is the weight count and the strategy's
// population the evolver's.
//
// Generation 0 is the evolver's random population, as the GA's. The strategy is built after it
// is evaluated, with its mean at that population's best organism (lowest index on ties): a mean
// started at random lets every candidate play the same way, and ranking then has nothing to
// tell apart. It is seeded from the run's seed, so a seed gives the same run on any thread count.
//
// Between generations the strategy has an Ask pending: the evaluated population is its
// candidates, told at the start of the next generation (after evolve's processes have shared
// their fitnesses). So a run is saved with the state from before that Ask, and resumed by
// restoring it and asking again, which gives the saved population back.
//
// The strategy spreads its Ask and Tell over the evolver's episode workers (the same threads,
// between rounds of episodes) when the episodes are multithreaded; its results are the same bits
// on any number of them.
//
// The strategy and the bridge's buffers are made with the population (Prepare), so that a run
// that cannot hold them is refused before it starts and the memory it states covers them; the
// generations allocate nothing. Thread that runs the generations.
class StrategyBridge
{
public:
    // settings.algorithm is not Algorithm::GA; its rows of that algorithm (sigma, learning
    // rates) are kept for the strategy. seed is the run's seed.
    StrategyBridge(const Settings& settings, uint32_t seed);

    // Makes the strategy for population candidates of dimension weights, its mean still to be
    // placed by the first generation. Throws std::bad_alloc when it does not fit.
    void Prepare(uint32_t population, uint32_t dimension);
    // Bytes the strategy holds (MemoryBytes), prepared or in use; 0 before Prepare.
    size_t MemoryBytes() const;

    // The evolver's NextPopulationCallback; config.optimizerState is the bridge.
    static void NextPopulation(NetworkEvolver* evolver);

    // The strategy, or null before the first generation was evaluated.
    const Strategy* StrategyInUse() const { return strategy.get(); }

    // The centre: the mean that the current population was drawn around, the strategy's answer;
    // before the strategy exists, the evolver's best organism (FindBestOrganism), where its mean
    // will start. weightCount floats, valid until the next generation.
    const float* CentreWeights(const NetworkEvolver& evolver) const;

    // The strategy's state to save with the current population: its blocks from before the
    // pending Ask, viewing the strategy (valid until the next generation or Resume). Empty
    // before the strategy exists: up to then the population alone continues the run.
    std::vector<StateBlock> SavedState();
    // Makes the strategy of a saved run: population organisms of dimension weights each, weights
    // the saved population organism after organism, blocks a SavedState(). Restores the blocks
    // and asks again; the candidates must be the saved weights bit for bit. Returns "" or one
    // line naming the fault, and then the bridge is as before.
    std::string Resume(uint32_t population, uint32_t dimension, std::span<const float> weights,
                       std::span<const StateBlock> blocks);

    // The centre's result in the current generation's episodes (session/NetworkTrials.h): its
    // fitness as an organism's, its steps over all episodes; played false until it is known.
    struct CentreResult
    {
        bool played = false;
        float fitness = 0.0f;
        uint32_t steps = 0;
    };
    CentreResult centre;

private:
    Algorithm algorithm;
    Settings settings; // what the strategy is built with: its own rows
    uint32_t seed;
    std::unique_ptr<Strategy> strategy; // in use from the end of generation 0
    std::unique_ptr<Strategy> prepared; // made by Prepare, waiting for generation 0's best
    std::vector<float*> organismWeights; // population: where each organism's candidate goes
    std::vector<float> fitnesses;        // population: the told fitnesses, in organism order

    // A strategy of this bridge's algorithm with its published defaults and rows, the run's seed, count
    // candidates of dimension weights and mean as its first mean; with the buffers.
    std::unique_ptr<Strategy> Make(uint32_t count, uint32_t dimension, std::vector<float> mean);
};

// Weights of a network with inputCount inputs, the hidden layers and outputCount outputs: each
// neuron's inputs and its bias (NeuralNetwork's layout), the dimension a strategy searches.
uint32_t NetworkWeightCount(int inputCount, const std::vector<int>& hiddenLayerSizes, int outputCount);

// "full" when CMA-ES keeps the whole covariance matrix for that many weights, "diagonal" (the
// separable variant) above its limit: what the window states beside the algorithm.
const char* CmaEsCovarianceName(uint32_t weightCount);
