#include "strategies/OpenAiEs.h"

#include <algorithm>
#include <cmath>

#include "strategies/ConfigCheck.h"
#include "strategies/Ranking.h"

OpenAiEsConfig DefaultOpenAiEsConfig(uint32_t dimension)
{
    OpenAiEsConfig config;
    config.dimension = dimension;
    const uint32_t population =
        4 + static_cast<uint32_t>(std::floor(3.0 * std::log(std::max(1u, dimension))));
    config.populationSize = population + population % 2;
    return config;
}

namespace
{
const OpenAiEsConfig& Checked(const OpenAiEsConfig& config)
{
    CheckRange("OpenAI-ES", "dimension", config.dimension, 1, 1e8);
    CheckRange("OpenAI-ES", "population size", config.populationSize, 2, 1e6);
    CheckRange("OpenAI-ES", "population size x dimension",
               static_cast<double>(config.populationSize) * config.dimension, 2, 4294967296.0);
    CheckRange("OpenAI-ES", "sigma", config.sigma, 0, 1000, Bound::Open);
    CheckRange("OpenAI-ES", "learning rate", config.learningRate, 0, 10, Bound::Open);
    CheckRange("OpenAI-ES", "weight decay", config.weightDecay, 0, 1);
    CheckRange("OpenAI-ES", "Adam beta1", config.adamBeta1, 0, 1, Bound::Closed,
               Bound::Open);
    CheckRange("OpenAI-ES", "Adam beta2", config.adamBeta2, 0, 1, Bound::Closed,
               Bound::Open);
    CheckRange("OpenAI-ES", "Adam epsilon", config.adamEpsilon, 0, 1, Bound::Open);
    CheckInitialMean("OpenAI-ES", config.initialMean, config.dimension);
    return config;
}
} // namespace

OpenAiEs::OpenAiEs(const OpenAiEsConfig& config)
    : Strategy("OpenAI-ES", Checked(config).dimension, config.populationSize, config.seed),
      sigma(config.sigma), learningRate(config.learningRate), weightDecay(config.weightDecay),
      beta1(config.adamBeta1), beta2(config.adamBeta2), epsilon(config.adamEpsilon),
      pairs(config.populationSize / 2)
{
    const uint32_t n = dimension;
    if (!config.initialMean.empty())
        mean = config.initialMean;
    adamM.assign(n, 0.0f);
    adamV.assign(n, 0.0f);
    noise.assign(static_cast<size_t>(pairs) * n, 0.0f);
    gradient.assign(n, 0.0f);
    order.assign(populationSize, 0);
    shaped.assign(populationSize, 0.0);
    rankValues.assign(populationSize, 0.0);
    for (uint32_t r = 0; r < populationSize; ++r)
    {
        rankValues[r] =
            static_cast<double>(populationSize - 1 - r) / (populationSize - 1.0) - 0.5;
    }

    fields.push_back({"adam_m", StateType::Float32, adamM.data(), adamM.size()});
    fields.push_back({"adam_v", StateType::Float32, adamV.data(), adamV.size()});
    RegisterCommonFields();
}

void OpenAiEs::Ask(float* candidates)
{
    const uint32_t n = dimension;
    normal.Reset();
    for (size_t v = 0; v < noise.size(); ++v)
    {
        noise[v] = normal(engine);
    }
    for (uint32_t p = 0; p < pairs; ++p)
    {
        const float* e = noise.data() + static_cast<size_t>(p) * n;
        float* plus = candidates + static_cast<size_t>(2 * p) * n;
        float* minus = plus + n;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float offset = sigma * e[i];
            plus[i] = mean[i] + offset;
            minus[i] = mean[i] - offset;
        }
    }
    if (populationSize % 2 == 1)
        std::copy(mean.begin(), mean.end(), candidates + static_cast<size_t>(2 * pairs) * n);
    askPending = true;
}

void OpenAiEs::Tell(const float* fitnesses)
{
    CheckTell(fitnesses);
    const uint32_t n = dimension;
    RankBestFirst(fitnesses, populationSize, order.data());
    WeightsByRank(fitnesses, order.data(), rankValues.data(), populationSize, shaped.data());

    std::fill(gradient.begin(), gradient.end(), 0.0f);
    for (uint32_t p = 0; p < pairs; ++p)
    {
        const float difference = static_cast<float>(shaped[2 * p] - shaped[2 * p + 1]);
        if (difference == 0.0f)
            continue;
        const float* e = noise.data() + static_cast<size_t>(p) * n;
        for (uint32_t i = 0; i < n; ++i)
        {
            gradient[i] += difference * e[i];
        }
    }
    const float scale = 1.0f / (static_cast<float>(2 * pairs) * sigma);
    const double t = static_cast<double>(generation) + 1.0;
    const float stepSize = static_cast<float>(
        learningRate * std::sqrt(1.0 - std::pow(static_cast<double>(beta2), t)) /
        (1.0 - std::pow(static_cast<double>(beta1), t)));
    for (uint32_t i = 0; i < n; ++i)
    {
        const float ascent = gradient[i] * scale - weightDecay * mean[i];
        adamM[i] = beta1 * adamM[i] + (1.0f - beta1) * ascent;
        adamV[i] = beta2 * adamV[i] + (1.0f - beta2) * (ascent * ascent);
        mean[i] = mean[i] + stepSize * adamM[i] / (std::sqrt(adamV[i]) + epsilon);
    }
    ++generation;
    askPending = false;
}

std::string OpenAiEs::Installed()
{
    for (uint32_t i = 0; i < dimension; ++i)
    {
        if (adamV[i] < 0.0f)
            return "block 'adam_v' has a negative value at " + std::to_string(i);
    }
    return {};
}

size_t OpenAiEs::MemoryBytes() const
{
    return (mean.size() + adamM.size() + adamV.size() + noise.size() + gradient.size()) *
               sizeof(float) +
           order.size() * sizeof(uint32_t) + (rankValues.size() + shaped.size()) * sizeof(double) +
           sizeof(*this);
}
