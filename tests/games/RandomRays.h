#pragma once

#include <cmath>
#include <cstring>

#include "games/MinStdRandom.h"
#include "maths/Maths.h"

// Small helpers of the tests that compare ray queries on random input.

inline float Uniform(MinStdRandom& rng, float low, float high)
{
    return low + (high - low) * rng.UniformFloat();
}

inline Vec2 UnitAt(float angle)
{
    return Vec2{std::cos(angle), std::sin(angle)};
}

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
