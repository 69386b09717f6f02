#pragma once

#include <cstdint>
#include <memory>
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
// The strategy starts from its published defaults (Default*Config), changed by its rows of the
// settings table.
//
// Generation 0 is the evolver's random population, as the GA's. The strategy is built after it
// is evaluated, with its mean at that population's best organism (lowest index on ties): a mean
// started at random lets every candidate play the same way, and ranking then has nothing to
// tell apart. It is seeded from the run's seed, so a seed gives the same run on any thread count.
//
// The strategy and the bridge's buffers are made once, at the first call; later generations
// allocate nothing. Thread that runs the generations.
class StrategyBridge
{
public:
    // settings.algorithm is not Algorithm::GA; its rows of that algorithm (sigma, learning
    // rates) are kept for the strategy. seed is the run's seed.
    StrategyBridge(const Settings& settings, uint32_t seed);

    // The evolver's NextPopulationCallback; config.optimizerState is the bridge.
    static void NextPopulation(NetworkEvolver* evolver);

    // The strategy, or null before the first generation was evaluated.
    const Strategy* StrategyInUse() const { return strategy.get(); }

private:
    Algorithm algorithm;
    Settings settings; // what the strategy is built with: its own rows
    uint32_t seed;
    std::unique_ptr<Strategy> strategy;
    std::vector<float> candidates; // population x weight count: the last Ask
    std::vector<float> fitnesses;  // population: the told fitnesses, in organism order

    void Start(const NetworkEvolver& evolver);
};

// Weights of a network with inputCount inputs, the hidden layers and outputCount outputs: each
// neuron's inputs and its bias (NeuralNetwork's layout), the dimension a strategy searches.
uint32_t NetworkWeightCount(int inputCount, const std::vector<int>& hiddenLayerSizes, int outputCount);

// "full" when CMA-ES keeps the whole covariance matrix for that many weights, "diagonal" (the
// separable variant) above its limit: what the window states beside the algorithm.
const char* CmaEsCovarianceName(uint32_t weightCount);
