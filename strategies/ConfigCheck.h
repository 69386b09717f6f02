#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Settings are refused where they enter, with one line naming the strategy, the setting, the
// value and the accepted range: "CMA-ES population size 2 is out of range: 4 to 1000000". An
// open bound is excluded: "above 0 to 1000", "0 to below 1".
enum class Bound
{
    Closed,
    Open,
};

// Whole numbers in full, others to a float's seven digits.
inline std::string FormatSetting(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    std::ostringstream text;
    text.precision(7);
    text << value;
    return text.str();
}

inline void CheckRange(const char* kind, const char* setting, double value, double lower,
                       double upper, Bound below = Bound::Closed, Bound above = Bound::Closed)
{
    const bool aboveLower = below == Bound::Open ? value > lower : value >= lower;
    const bool belowUpper = above == Bound::Open ? value < upper : value <= upper;
    if (aboveLower && belowUpper)
        return;
    throw std::invalid_argument(std::string(kind) + ' ' + setting + ' ' + FormatSetting(value) +
                                " is out of range: " + (below == Bound::Open ? "above " : "") +
                                FormatSetting(lower) + " to " +
                                (above == Bound::Open ? "below " : "") + FormatSetting(upper));
}

// The sizes every strategy checks first: dimension 1 to 1e8, population minimum to 1e6, and
// their product (the candidates' floats) within a 32-bit count.
inline void CheckSizes(const char* kind, uint32_t dimension, uint32_t populationSize,
                       uint32_t minimumPopulation)
{
    CheckRange(kind, "dimension", dimension, 1, 1e8);
    CheckRange(kind, "population size", populationSize, minimumPopulation, 1e6);
    CheckRange(kind, "population size x dimension",
               static_cast<double>(populationSize) * dimension, minimumPopulation, 4294967296.0);
}

// An initial mean is empty (zeros) or dimension finite values.
inline void CheckInitialMean(const char* kind, const std::vector<float>& initialMean,
                             uint32_t dimension)
{
    if (!initialMean.empty() && initialMean.size() != dimension)
        throw std::invalid_argument(std::string(kind) + " initial mean holds " +
                                    std::to_string(initialMean.size()) + " values, expected " +
                                    std::to_string(dimension));
    for (size_t i = 0; i < initialMean.size(); ++i)
    {
        if (!std::isfinite(initialMean[i]))
            throw std::invalid_argument(std::string(kind) + " initial mean value " +
                                        std::to_string(i) + " is not finite");
    }
}

// A strategy's construction record checked in the order its faults are reported: the sizes (at
// least minimumPopulation candidates), the strategy's own settings (checkOwn), then the initial
// mean. Returns config, for the constructor's initialiser list.
template <typename Config>
const Config& CheckConfig(const char* kind, const Config& config, uint32_t minimumPopulation,
                          void (*checkOwn)(const Config&))
{
    CheckSizes(kind, config.dimension, config.populationSize, minimumPopulation);
    checkOwn(config);
    CheckInitialMean(kind, config.initialMean, config.dimension);
    return config;
}
