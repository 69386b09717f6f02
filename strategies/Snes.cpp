/*
 * Implements the separable natural evolution strategy on top of Strategy. The constructor fills
 * every sigma with the initial deviation, reserves one noise row per candidate and turns the ranks
 * into zero-sum utilities. During Ask, the base class draws noise row k and Sample writes
 * candidate k from it. Tell ranks the fitnesses, sums both gradients chunk by chunk over the
 * weights, moves the mean, then rescales each sigma within fixed bounds. OwnStateFault lets
 * Restore refuse sigmas that Tell could never produce.
 */
#include "strategies/Snes.h"

#include <algorithm>
#include <cmath>

#include "strategies/ConfigCheck.h"

namespace
{
// The bounds that Tell clamps every sigma to; OwnStateFault refuses a sigma above kMaxSigma.
constexpr float kMinSigma = 1e-30f;
constexpr float kMaxSigma = 1e6f;
} // namespace

SnesConfig DefaultSnesConfig(uint32_t dimension)
{
    SnesConfig config;
    config.dimension = dimension;
    // Taking n as at least 1 keeps log(n) at 0 instead of minus infinity; for n = 100 the rate is
    // (3 + 4.605) / (5 x 10), about 0.152.
    const double n = std::max(1u, dimension);
    config.populationSize = DefaultPopulationSize(dimension);
    config.sigmaLearningRate = static_cast<float>((3.0 + std::log(n)) / (5.0 * std::sqrt(n)));
    return config;
}

namespace
{
constexpr const char* kKind = "SNES";

void CheckOwnSettings(const SnesConfig& config)
{
    CheckRange(kKind, "initial sigma", config.initialSigma, 0, kMaxSigma, Bound::Open);
    CheckRange(kKind, "mean learning rate", config.meanLearningRate, 0, 10, Bound::Open);
    CheckRange(kKind, "sigma learning rate", config.sigmaLearningRate, 0, 10, Bound::Open);
}
} // namespace

Snes::Snes(const SnesConfig& config)
    : Strategy(kKind, CheckConfig(kKind, config, 2, CheckOwnSettings)),
      meanRate(config.meanLearningRate), sigmaRate(config.sigmaLearningRate)
{
    const uint32_t n = dimension;
    sigmas.assign(n, config.initialSigma);
    // One noise row per candidate, since SNES samples without mirroring; Sample writes row k from
    // noise row k.
    noiseRows = populationSize;
    noise.assign(static_cast<size_t>(populationSize) * n, 0.0f);
    meanGradient.assign(n, 0.0f);
    sigmaGradient.assign(n, 0.0f);
    // Log weights clipped at zero, so ranks from about lambda / 2 on get nothing. For lambda = 4
    // they are 1.099, 0.405, 0 and 0, which sum to 1.504.
    double sum = 0.0;
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankWeights[r] =
            std::max(0.0, std::log(populationSize / 2.0 + 1.0) - std::log(r + 1.0));
        sum += rankWeights[r];
    }
    // Normalising to sum 1 and subtracting 1 / lambda makes the utilities sum to zero: for lambda
    // = 4 they are 0.480, 0.020, -0.25 and -0.25.
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankWeights[r] = rankWeights[r] / sum - 1.0 / populationSize;
    }

    RegisterFields({{"sigmas", StateType::Float32, sigmas.data(), sigmas.size()}});
}

void Snes::Sample(uint32_t row, float* const* rows)
{
    const uint32_t n = dimension;
    const float* s = NoiseRow(row);
    float* x = rows[row];
    for (uint32_t i = 0; i < n; ++i)
    {
        x[i] = mean[i] + sigmas[i] * s[i];
    }
}

void Snes::Tell(const float* fitnesses)
{
    RankFitnesses(fitnesses);
    const uint32_t n = dimension;

    // The half rate is computed once because each sigma multiplies by exp(eta_sigma / 2 x its
    // gradient).
    const float halfSigmaRate = 0.5f * sigmaRate;
    ForChunks(n, kWeightChunk, populationSize, [&](size_t begin, size_t end) {
        // Each weight's gradients sum the candidates in index order.
        std::fill(meanGradient.begin() + begin, meanGradient.begin() + end, 0.0f);
        std::fill(sigmaGradient.begin() + begin, sigmaGradient.begin() + end, 0.0f);
        for (uint32_t k = 0; k < populationSize; ++k)
        {
            const float u = static_cast<float>(weights[k]);
            // A zero utility adds nothing to either sum, so skipping it leaves the sums unchanged.
            if (u == 0.0f)
                continue;
            const float* s = NoiseRow(k);
            for (size_t i = begin; i < end; ++i)
            {
                meanGradient[i] += u * s[i];
                sigmaGradient[i] += u * (s[i] * s[i] - 1.0f);
            }
        }
        for (size_t i = begin; i < end; ++i)
        {
            // The mean step uses sigma from before this generation's update, so these two lines
            // must stay in this order.
            mean[i] = mean[i] + meanRate * sigmas[i] * meanGradient[i];
            const float grown = sigmas[i] * std::exp(halfSigmaRate * sigmaGradient[i]);
            sigmas[i] = std::clamp(grown, kMinSigma, kMaxSigma);
        }
    });
    Told();
}

std::string Snes::OwnStateFault() const
{
    for (uint32_t i = 0; i < dimension; ++i)
    {
        // The negated comparison also refuses NaN, which no ordered comparison catches.
        if (!(sigmas[i] > 0.0f))
            return "block 'sigmas' has a value that is not positive at " + std::to_string(i);
        // Tell clamps every sigma to at most kMaxSigma; a larger one came from elsewhere.
        if (sigmas[i] > kMaxSigma)
            return "block 'sigmas' has a value above 1000000 at " + std::to_string(i);
    }
    return {};
}

size_t Snes::MemoryBytes() const
{
    // Counts the three per-weight vectors on top of the shared storage and the object itself.
    return CommonBytes() + (sigmas.size() + meanGradient.size() + sigmaGradient.size()) * sizeof(float) +
           sizeof(*this);
}
