#pragma once

#include <cmath>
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

inline void CheckRange(const char* kind, const char* setting, double value, double lower,
                       double upper, Bound below = Bound::Closed, Bound above = Bound::Closed)
{
    const bool aboveLower = below == Bound::Open ? value > lower : value >= lower;
    const bool belowUpper = above == Bound::Open ? value < upper : value <= upper;
    if (aboveLower && belowUpper)
        return;
    std::ostringstream message;
    message.precision(10);
    message << kind << ' ' << setting << ' ' << value << " is out of range: "
            << (below == Bound::Open ? "above " : "") << lower << " to "
            << (above == Bound::Open ? "below " : "") << upper;
    throw std::invalid_argument(message.str());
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
