#include "strategies/Snes.h"

#include <algorithm>
#include <cmath>

#include "strategies/ConfigCheck.h"
#include "strategies/Ranking.h"

namespace
{
constexpr float kMinSigma = 1e-30f;
constexpr float kMaxSigma = 1e6f;
} // namespace

SnesConfig DefaultSnesConfig(uint32_t dimension)
{
    SnesConfig config;
    config.dimension = dimension;
    const double n = std::max(1u, dimension);
    config.populationSize = 4 + static_cast<uint32_t>(std::floor(3.0 * std::log(n)));
    config.sigmaLearningRate = static_cast<float>((3.0 + std::log(n)) / (5.0 * std::sqrt(n)));
    return config;
}

namespace
{
const SnesConfig& Checked(const SnesConfig& config)
{
    CheckRange("SNES", "dimension", config.dimension, 1, 1e8);
    CheckRange("SNES", "population size", config.populationSize, 2, 1e6);
    CheckRange("SNES", "population size x dimension",
               static_cast<double>(config.populationSize) * config.dimension, 2, 4294967296.0);
    CheckRange("SNES", "initial sigma", config.initialSigma, 0, kMaxSigma, Bound::Open);
    CheckRange("SNES", "mean learning rate", config.meanLearningRate, 0, 10, Bound::Open);
    CheckRange("SNES", "sigma learning rate", config.sigmaLearningRate, 0, 10, Bound::Open);
    CheckInitialMean("SNES", config.initialMean, config.dimension);
    return config;
}
} // namespace

Snes::Snes(const SnesConfig& config)
    : Strategy("SNES", Checked(config).dimension, config.populationSize, config.seed),
      meanRate(config.meanLearningRate), sigmaRate(config.sigmaLearningRate)
{
    const uint32_t n = dimension;
    if (!config.initialMean.empty())
        mean = config.initialMean;
    sigmas.assign(n, config.initialSigma);
    noise.assign(static_cast<size_t>(populationSize) * n, 0.0f);
    meanGradient.assign(n, 0.0f);
    sigmaGradient.assign(n, 0.0f);
    order.assign(populationSize, 0);
    utilities.assign(populationSize, 0.0);
    rankUtilities.assign(populationSize, 0.0);
    double sum = 0.0;
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankUtilities[r] =
            std::max(0.0, std::log(populationSize / 2.0 + 1.0) - std::log(r + 1.0));
        sum += rankUtilities[r];
    }
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankUtilities[r] = rankUtilities[r] / sum - 1.0 / populationSize;
    }

    fields.push_back({"sigmas", StateType::Float32, sigmas.data(), sigmas.size()});
    RegisterCommonFields();
}

void Snes::Ask(float* candidates)
{
    const uint32_t n = dimension;
    normal.Reset();
    for (size_t v = 0; v < noise.size(); ++v)
    {
        noise[v] = normal(engine);
    }
    for (uint32_t k = 0; k < populationSize; ++k)
    {
        const float* s = noise.data() + static_cast<size_t>(k) * n;
        float* x = candidates + static_cast<size_t>(k) * n;
        for (uint32_t i = 0; i < n; ++i)
        {
            x[i] = mean[i] + sigmas[i] * s[i];
        }
    }
    askPending = true;
}

void Snes::Tell(const float* fitnesses)
{
    CheckTell(fitnesses);
    const uint32_t n = dimension;
    RankBestFirst(fitnesses, populationSize, order.data());
    WeightsByRank(fitnesses, order.data(), rankUtilities.data(), populationSize,
                  utilities.data());

    std::fill(meanGradient.begin(), meanGradient.end(), 0.0f);
    std::fill(sigmaGradient.begin(), sigmaGradient.end(), 0.0f);
    for (uint32_t k = 0; k < populationSize; ++k)
    {
        const float u = static_cast<float>(utilities[k]);
        if (u == 0.0f)
            continue;
        const float* s = noise.data() + static_cast<size_t>(k) * n;
        for (uint32_t i = 0; i < n; ++i)
        {
            meanGradient[i] += u * s[i];
            sigmaGradient[i] += u * (s[i] * s[i] - 1.0f);
        }
    }
    const float halfSigmaRate = 0.5f * sigmaRate;
    for (uint32_t i = 0; i < n; ++i)
    {
        mean[i] = mean[i] + meanRate * sigmas[i] * meanGradient[i];
        const float grown = sigmas[i] * std::exp(halfSigmaRate * sigmaGradient[i]);
        sigmas[i] = std::clamp(grown, kMinSigma, kMaxSigma);
    }
    ++generation;
    askPending = false;
}

std::string Snes::Installed()
{
    for (uint32_t i = 0; i < dimension; ++i)
    {
        if (!(sigmas[i] > 0.0f))
            return "block 'sigmas' has a value that is not positive at " + std::to_string(i);
    }
    return {};
}

size_t Snes::MemoryBytes() const
{
    return (mean.size() + sigmas.size() + noise.size() + meanGradient.size() +
            sigmaGradient.size()) *
               sizeof(float) +
           order.size() * sizeof(uint32_t) +
           (rankUtilities.size() + utilities.size()) * sizeof(double) + sizeof(*this);
}
