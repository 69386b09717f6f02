#pragma once

#include <cmath>
#include <cstdint>

// The evolver's random draws, written out here rather than taken from the standard library's
// distributions, whose algorithms differ between implementations: with these, one seed of the
// MT19937 engine gives the same population and the same offspring everywhere. All arithmetic
// is in 32-bit floats. Engine is any generator of 32-bit values (std::mt19937 in the evolver).

// One engine output x divided by 2^32: a float in [0, 1). The largest outputs round up to 1 in
// the float conversion; they are pulled back to the largest float below 1.
template <typename Engine>
inline float CanonicalValue(Engine& engine)
{
    const float value = static_cast<float>(static_cast<uint32_t>(engine())) / 4294967296.0f;
    return value < 1.0f ? value : 0x1.fffffep-1f;
}

// Uniform draw in [lower, upper): (upper - lower) x c + lower.
struct UniformDistribution
{
    float lower = -1.0f;
    float upper = 1.0f;

    template <typename Engine>
    float operator()(Engine& engine)
    {
        return (upper - lower) * CanonicalValue(engine) + lower;
    }
};

// Normal draw by Marsaglia's polar method. Each accepted pair gives two values: the first is
// returned at once, the second is cached and returned by the next draw of the same object.
struct NormalDistribution
{
    float mean = 0.0f;
    float standardDeviation = 1.0f;
    float cachedValue = 0.0f;  // second value of the last pair, valid while hasCachedValue
    bool hasCachedValue = false;

    // Pairs tried before a draw gives up. A pair is refused with probability 1 - pi/4, so a
    // working engine refuses 64 in a row with odds below 10^-42.
    static constexpr int kMaxAttempts = 64;

    template <typename Engine>
    float operator()(Engine& engine)
    {
        float value;
        if (hasCachedValue)
        {
            hasCachedValue = false;
            value = cachedValue;
        }
        else
        {
            float p = 0.0f;
            float q = 0.0f;
            float s = 0.0f;
            bool accepted = false;
            for (int attempt = 0; attempt < kMaxAttempts && !accepted; ++attempt)
            {
                p = 2.0f * CanonicalValue(engine) - 1.0f;
                q = 2.0f * CanonicalValue(engine) - 1.0f;
                s = p * p + q * q;
                accepted = s < 1.0f && p != 0.0f && q != 0.0f;
            }
            // Only an engine stuck on a few values gets here (an MT19937 whose state is all
            // zeros draws nothing but 0): the pair is then (0, 0), the mean, not a hang.
            const float scale = accepted ? std::sqrt(-2.0f * std::log(s) / s) : 0.0f;
            value = accepted ? p * scale : 0.0f;
            cachedValue = accepted ? q * scale : 0.0f;
            hasCachedValue = true;
        }
        return value * standardDeviation + mean;
    }

    // Forgets the cached value, so the next draw starts a new pair.
    void Reset() { hasCachedValue = false; }
};
