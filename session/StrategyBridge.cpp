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
    if (settings.snesSigmaLearningRate > 0.0f)
        config.sigmaLearningRate = settings.snesSigmaLearningRate;
}
} // namespace

StrategyBridge::StrategyBridge(const Settings& settings, uint32_t seed)
    : algorithm(static_cast<Algorithm>(settings.algorithm)), settings(settings), seed(seed)
{
    if (algorithm == Algorithm::GA)
        throw std::invalid_argument("The genetic algorithm needs no strategy bridge");
}

void StrategyBridge::Start(const NetworkEvolver& evolver)
{
    const uint32_t count = evolver.generationSize;
    const uint32_t dimension = evolver.organisms[0].network.weightCount;
    const uint32_t best = FindBestOrganism(evolver.organisms, count);
    const float* bestWeights = evolver.organisms[best].network.weights;
    std::vector<float> mean(bestWeights, bestWeights + dimension);

    // Every strategy starts from its published defaults and its rows, with the run's population,
    // seed and generation 0's best network as its mean.
    const auto make = [&](auto config, auto tag) {
        ApplySettings(settings, config);
        config.populationSize = count;
        config.seed = seed;
        config.initialMean = std::move(mean);
        strategy = std::make_unique<typename decltype(tag)::type>(config);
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
    case Algorithm::GA:
        break;
    }
    candidates.assign(static_cast<size_t>(count) * dimension, 0.0f);
    fitnesses.assign(count, 0.0f);
}

void StrategyBridge::NextPopulation(NetworkEvolver* evolver)
{
    StrategyBridge& bridge = *static_cast<StrategyBridge*>(evolver->config.optimizerState);
    const uint32_t count = evolver->generationSize;
    if (bridge.strategy == nullptr)
    {
        // Generation 0 was the random population; nothing was asked of the strategy yet.
        bridge.Start(*evolver);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            bridge.fitnesses[i] = evolver->organisms[i].fitness;
        bridge.strategy->Tell(bridge.fitnesses.data());
    }
    bridge.strategy->Ask(bridge.candidates.data());
    const uint32_t dimension = bridge.strategy->Dimension();
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(evolver->organisms[i].network.weights, bridge.candidates.data() + static_cast<size_t>(i) * dimension,
                    sizeof(float) * dimension);
}

uint32_t NetworkWeightCount(int inputCount, const std::vector<int>& hiddenLayerSizes, int outputCount)
{
    uint64_t count = 0;
    int previous = inputCount;
    for (const int size : hiddenLayerSizes)
    {
        count += static_cast<uint64_t>(previous + 1) * static_cast<uint64_t>(size);
        previous = size;
    }
    count += static_cast<uint64_t>(previous + 1) * static_cast<uint64_t>(outputCount);
    return static_cast<uint32_t>(count);
}

const char* CmaEsCovarianceName(uint32_t weightCount)
{
    return weightCount <= DefaultCmaEsConfig(weightCount).fullCovarianceLimit ? "full" : "diagonal";
}
