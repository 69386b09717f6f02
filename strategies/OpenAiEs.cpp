#include "strategies/OpenAiEs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "strategies/ConfigCheck.h"

OpenAiEsConfig DefaultOpenAiEsConfig(uint32_t dimension)
{
    OpenAiEsConfig config;
    config.dimension = dimension;
    const uint32_t population = DefaultPopulationSize(dimension);
    config.populationSize = population + population % 2;
    return config;
}

namespace
{
constexpr const char* kKind = "OpenAI-ES";

void CheckOwnSettings(const OpenAiEsConfig& config)
{
    CheckRange(kKind, "sigma", config.sigma, 0, 1000, Bound::Open);
    CheckRange(kKind, "learning rate", config.learningRate, 0, 10, Bound::Open);
    CheckRange(kKind, "weight decay", config.weightDecay, 0, 1);
    CheckRange(kKind, "Adam beta1", config.adamBeta1, 0, 1, Bound::Closed, Bound::Open);
    CheckRange(kKind, "Adam beta2", config.adamBeta2, 0, 1, Bound::Closed, Bound::Open);
    CheckRange(kKind, "Adam epsilon", config.adamEpsilon, 0, 1, Bound::Open);
}
} // namespace

OpenAiEs::OpenAiEs(const OpenAiEsConfig& config)
    : Strategy(kKind, CheckConfig(kKind, config, 2, CheckOwnSettings)),
      sigma(config.sigma), learningRate(config.learningRate), weightDecay(config.weightDecay),
      beta1(config.adamBeta1), beta2(config.adamBeta2), epsilon(config.adamEpsilon),
      pairs(config.populationSize / 2)
{
    const uint32_t n = dimension;
    adamM.assign(n, 0.0f);
    adamV.assign(n, 0.0f);
    noiseRows = pairs;
    noise.assign(static_cast<size_t>(pairs) * n, 0.0f);
    gradient.assign(n, 0.0f);
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankWeights[r] =
            static_cast<double>(populationSize - 1 - r) / (populationSize - 1.0) - 0.5;
    }

    RegisterFields({
        {"adam_m", StateType::Float32, adamM.data(), adamM.size()},
        {"adam_v", StateType::Float32, adamV.data(), adamV.size()},
    });
}

void OpenAiEs::Sample(uint32_t row, float* const* rows)
{
    const uint32_t n = dimension;
    const float* e = NoiseRow(row);
    float* plus = rows[2 * row];
    float* minus = rows[2 * row + 1];
    for (uint32_t i = 0; i < n; ++i)
    {
        const float offset = sigma * e[i];
        plus[i] = mean[i] + offset;
        minus[i] = mean[i] - offset;
    }
}

void OpenAiEs::SampleRest(float* const* rows)
{
    if (populationSize % 2 == 1)
        std::copy(mean.begin(), mean.end(), rows[2 * pairs]);
}

void OpenAiEs::Tell(const float* fitnesses)
{
    RankFitnesses(fitnesses);
    const uint32_t n = dimension;

    const float scale = 1.0f / (static_cast<float>(2 * pairs) * sigma);
    const double t = static_cast<double>(generation) + 1.0;
    const float stepSize = static_cast<float>(
        learningRate * std::sqrt(1.0 - std::pow(static_cast<double>(beta2), t)) /
        (1.0 - std::pow(static_cast<double>(beta1), t)));
    ForChunks(n, kWeightChunk, pairs, [&](size_t begin, size_t end) {
        // Each weight's gradient sums the pairs in index order.
        std::fill(gradient.begin() + begin, gradient.begin() + end, 0.0f);
        for (uint32_t p = 0; p < pairs; ++p)
        {
            const float difference = static_cast<float>(weights[2 * p] - weights[2 * p + 1]);
            if (difference == 0.0f)
                continue;
            const float* e = NoiseRow(p);
            for (size_t i = begin; i < end; ++i)
            {
                gradient[i] += difference * e[i];
            }
        }
        for (size_t i = begin; i < end; ++i)
        {
            const float ascent = gradient[i] * scale - weightDecay * mean[i];
            adamM[i] = beta1 * adamM[i] + (1.0f - beta1) * ascent;
            adamV[i] = beta2 * adamV[i] + (1.0f - beta2) * (ascent * ascent);
            mean[i] = mean[i] + stepSize * adamM[i] / (std::sqrt(adamV[i]) + epsilon);
        }
    });
    Told();
}

std::string OpenAiEs::OwnStateFault() const
{
    // Both moments average the same ascents from zero, m with weights (1 - b1) b1^k and v with
    // (1 - b2) b2^k of their squares, so by Cauchy and Schwarz m^2 <= K v with
    // K = (1 - b1)^2 / ((1 - b2) (1 - b1^2 / b2)), whenever b1^2 < b2 (Adam's usual betas: K = 53).
    // A first moment beyond that cannot come from these updates, and a mean step of
    // m / (sqrt(v) + epsilon) from it is unbounded. Room is left for the rounding of floats and
    // for the squares of tiny ascents, which a float's v loses.
    const double b1 = beta1;
    const double b2 = beta2;
    const bool bounded = b1 * b1 < b2;
    const double k = bounded ? (1.0 - b1) * (1.0 - b1) / ((1.0 - b2) * (1.0 - b1 * b1 / b2)) : 0.0;
    for (uint32_t i = 0; i < dimension; ++i)
    {
        if (adamV[i] < 0.0f)
            return "block 'adam_v' has a negative value at " + std::to_string(i);
        const double m = adamM[i];
        if (bounded && !(std::fabs(m) <= std::sqrt(k * 1.01 * adamV[i]) + 1e-18))
        {
            char text[160];
            std::snprintf(text, sizeof text,
                          "block 'adam_m' holds %.6g at %u, more than block 'adam_v' (%.6g) allows", m, i,
                          static_cast<double>(adamV[i]));
            return text;
        }
    }
    return {};
}

size_t OpenAiEs::MemoryBytes() const
{
    return CommonBytes() + (adamM.size() + adamV.size() + gradient.size()) * sizeof(float) +
           sizeof(*this);
}
