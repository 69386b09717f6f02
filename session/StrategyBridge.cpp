/*
 * Puts an evolution strategy in place of the genetic algorithm's breeding. Make builds one of the
 * three strategies from its default configuration, its settings rows, the run's population and
 * seed, and sizes the bridge's buffers. Prepare builds one before the run so that its memory is
 * committed early. NextPopulation, the evolver's callback, installs the prepared strategy at
 * generation 0's best organism, then each generation tells it the fitnesses and asks the next
 * candidates straight into the organisms' weights. SavedState and Resume carry that strategy
 * across a saved run.
 */
#include "session/StrategyBridge.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "session/FitnessSummary.h"
#include "strategies/CmaEs.h"
#include "strategies/OpenAiEs.h"
#include "strategies/Snes.h"

namespace
{
// A strategy's configuration with its rows of the settings table: the Default*Config value is
// what a row at its default gives, so a run that leaves the rows alone is bit for bit that
// default's.
void ApplySettings(const Settings& settings, CmaEsConfig& config)
{
    config.initialSigma = settings.cmaEsSigma;
}

void ApplySettings(const Settings& settings, OpenAiEsConfig& config)
{
    config.sigma = settings.openAiEsSigma;
    config.learningRate = settings.openAiEsLearningRate;
    config.weightDecay = settings.openAiEsWeightDecay;
}

void ApplySettings(const Settings& settings, SnesConfig& config)
{
    config.initialSigma = settings.snesSigma;
    config.meanLearningRate = settings.snesMeanLearningRate;
    // A rate of 0 leaves DefaultSnesConfig's own rate in place; only a positive setting replaces
    // it.
    if (settings.snesSigmaLearningRate > 0.0f)
        config.sigmaLearningRate = settings.snesSigmaLearningRate;
}
} // namespace

StrategyBridge::StrategyBridge(const Settings& settings, uint32_t seed)
    : algorithm(static_cast<Algorithm>(settings.algorithm)), settings(settings), seed(seed)
{
    // Make has no strategy for the GA and would return null, so the GA is refused here.
    if (algorithm == Algorithm::GA)
        throw std::invalid_argument("The genetic algorithm needs no strategy bridge");
}

std::unique_ptr<Strategy> StrategyBridge::Make(uint32_t count, uint32_t dimension, std::vector<float> mean)
{
    // Every strategy starts from its published defaults and its rows, with the run's population,
    // seed and generation 0's best network as its mean.
    std::unique_ptr<Strategy> made;
    // config is taken by value, so each call edits its own copy of a Default*Config; the tag's
    // type picks the class to build, so one body serves all three strategies. mean is moved, which
    // is sound because exactly one case calls this.
    const auto make = [&](auto config, auto tag) {
        ApplySettings(settings, config);
        config.populationSize = count;
        config.seed = seed;
        config.initialMean = std::move(mean);
        made = std::make_unique<typename decltype(tag)::type>(config);
    };
    switch (algorithm)
    {
    case Algorithm::CmaEs:
        make(DefaultCmaEsConfig(dimension), std::type_identity<CmaEs>{});
        break;
    case Algorithm::OpenAiEs:
        make(DefaultOpenAiEsConfig(dimension), std::type_identity<OpenAiEs>{});
        break;
    case Algorithm::Snes:
        make(DefaultSnesConfig(dimension), std::type_identity<Snes>{});
        break;
    // Cannot be reached, since the constructor refuses the GA; made stays null.
    case Algorithm::GA:
        break;
    }
    // Sized to the population on every Make, so that NextPopulation's loops index them without
    // allocating.
    organismWeights.assign(count, nullptr);
    fitnesses.assign(count, 0.0f);
    return made;
}

void StrategyBridge::Prepare(uint32_t population, uint32_t dimension)
{
    // The old strategy is freed before the new one is made, so both are never held at once.
    prepared.reset();
    prepared = Make(population, dimension, {});
}

size_t StrategyBridge::MemoryBytes() const
{
    const Strategy* made = strategy != nullptr ? strategy.get() : prepared.get();
    if (made == nullptr)
        return 0;
    return made->MemoryBytes() + (organismWeights.size() * sizeof(float*) + fitnesses.size() * sizeof(float));
}

namespace
{
// The evolver's workers for a strategy: as many as play the episodes, or the calling thread.
StrategyWorkers EvolverWorkers(NetworkEvolver* evolver)
{
    StrategyWorkers workers;
    // Without multithreaded episodes, or with fewer than 2 threads, the empty workers leave the
    // strategy on the calling thread.
    if (!evolver->config.multithreadEpisodes || evolver->config.threadCount < 2)
        return workers;
    // The lambda captures nothing, so it converts to a plain function pointer; the evolver travels
    // as host.
    workers.run = [](void* host, uint32_t count, StrategyWorkers::Job job, void* context) {
        static_cast<NetworkEvolver*>(host)->RunOnWorkers(count, job, context);
    };
    workers.host = evolver;
    workers.count = evolver->config.threadCount;
    return workers;
}
} // namespace

void StrategyBridge::NextPopulation(NetworkEvolver* evolver)
{
    StrategyBridge& bridge = *static_cast<StrategyBridge*>(evolver->config.optimizerState);
    const uint32_t count = evolver->generationSize;
    const uint32_t dimension = evolver->organisms[0].network.weightCount;
    // Generation 0 was the random population; nothing was asked of the strategy yet.
    const bool first = bridge.strategy == nullptr;
    if (first)
    {
        // Rebuilt when nothing was prepared, or when the evaluated population differs from what
        // Prepare was given, for example a population of 200 prepared for 100.
        if (bridge.prepared == nullptr || bridge.prepared->PopulationSize() != count ||
            bridge.prepared->Dimension() != dimension)
            bridge.Prepare(count, dimension);
        // Must come before the move: with strategy still null, CentreWeights returns the best
        // organism's weights, not a strategy's mean.
        bridge.prepared->StartAt(bridge.CentreWeights(*evolver));
        bridge.strategy = std::move(bridge.prepared);
    }
    // Set every generation, so that the strategy follows the evolver's current thread settings.
    bridge.strategy->SetWorkers(EvolverWorkers(evolver));
    if (!first)
    {
        // Organism i holds candidate i of the previous Ask, so the fitnesses are told in the order
        // the candidates were drawn.
        for (uint32_t i = 0; i < count; ++i)
            bridge.fitnesses[i] = evolver->organisms[i].fitness;
        bridge.strategy->Tell(bridge.fitnesses.data());
    }
    // Straight into the organisms: at tens of thousands of weights a copy costs as much as the draws.
    for (uint32_t i = 0; i < count; ++i)
        bridge.organismWeights[i] = evolver->organisms[i].network.weights;
    bridge.strategy->AskInto(bridge.organismWeights.data());
    // The new population's centre has not played yet.
    bridge.centre = {};
}

const float* StrategyBridge::CentreWeights(const NetworkEvolver& evolver) const
{
    if (strategy != nullptr)
        return strategy->Mean();
    return evolver.organisms[FindBestOrganism(evolver.organisms, evolver.generationSize)].network.weights;
}

std::vector<StateBlock> StrategyBridge::SavedState()
{
    if (strategy == nullptr)
        return {};
    return strategy->StateBeforeAsk();
}

std::string StrategyBridge::Resume(uint32_t population, uint32_t dimension, std::span<const float> weights,
                                   std::span<const StateBlock> blocks)
{
    // The product is taken in size_t, so a large population times dimension cannot wrap; 100
    // organisms of 1000 weights need 100000 floats.
    if (weights.size() != static_cast<size_t>(population) * dimension)
        return "the population does not match the strategy's state";
    // Built aside, so that a refusal leaves this bridge as it was.
    StrategyBridge resumed(settings, seed);
    try
    {
        // The zero mean is only a placeholder for Restore to overwrite.
        resumed.strategy = resumed.Make(population, dimension, std::vector<float>(dimension, 0.0f));
        resumed.strategy->Restore(blocks);
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    std::vector<float> candidates(weights.size());
    resumed.strategy->Ask(candidates.data());
    // Compared bit for bit, so even a -0 against a +0 counts as a mismatch.
    if (std::memcmp(candidates.data(), weights.data(), weights.size() * sizeof(float)) != 0)
        return std::string(resumed.strategy->Kind()) + " state: it does not draw the saved population";
    // Committed only after every check has passed; the prepared strategy is dropped because a
    // strategy now exists.
    strategy = std::move(resumed.strategy);
    prepared.reset();
    organismWeights = std::move(resumed.organismWeights);
    fitnesses = std::move(resumed.fitnesses);
    return "";
}

uint32_t NetworkWeightCount(int inputCount, const std::vector<int>& hiddenLayerSizes, int outputCount)
{
    return static_cast<uint32_t>(NeuralNetwork::WeightCountOf(inputCount, hiddenLayerSizes, outputCount));
}

const char* CmaEsCovarianceName(uint32_t weightCount)
{
    // Compared with the limit of the default configuration for this weight count, so the name
    // matches what Make would build.
    return weightCount <= DefaultCmaEsConfig(weightCount).fullCovarianceLimit ? "full" : "diagonal";
}
