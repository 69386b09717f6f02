#pragma once

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Settings are refused where they enter, with one line naming the strategy, the setting, the
// value and the accepted range: "CMA-ES population size 2 is out of range: 4 to 1000000".
// openBelow excludes the lower bound ("above 0 up to 1e+06").
inline void CheckRange(const char* kind, const char* setting, double value, double lower,
                       double upper, bool openBelow = false)
{
    const bool inside = (openBelow ? value > lower : value >= lower) && value <= upper;
    if (inside)
        return;
    std::ostringstream message;
    message << kind << ' ' << setting << ' ' << value << " is out of range: "
            << (openBelow ? "above " : "") << lower << (openBelow ? " up to " : " to ") << upper;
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
