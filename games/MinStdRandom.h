#pragma once

#include <cstdint>

// The minimal-standard linear congruential engine: state = state x 48271 mod (2^31 - 1).
// A plain value: copying it copies the sequence, which is how a game's start state carries
// its random engine into every organism's pack.
class MinStdRandom
{
public:
    static constexpr uint32_t kModulus = 2147483647u; // 2^31 - 1
    static constexpr uint32_t kMultiplier = 48271u;

    uint32_t state = 1; // always in 1 .. 2147483646

    MinStdRandom() = default;
    explicit MinStdRandom(uint32_t seed) { Seed(seed); }

    // seed mod (2^31 - 1); 0 becomes 1.
    void Seed(uint32_t seed);
    // Advances the engine; the new state is the value drawn.
    uint32_t Next();
    // In [0, 1]: exactly 1.0 for the 63 largest draws, whose float conversion rounds up to 2^31.
    float UniformFloat();
    // Uniform in [a, b] by rejection over 30-bit values (a <= b).
    uint32_t UniformInt(uint32_t a, uint32_t b);
};
