/*
 * Turns a run seed, a purpose and an index into a MinStd seed by chaining three SplitMix64 steps,
 * each folding in one more input, then reducing into the engine's nonzero range.
 */
#include "session/StartStateSeed.h"

#include "games/MinStdRandom.h"

namespace
{
uint64_t Mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

uint32_t StartStateSeed(uint32_t runSeed, StartStatePurpose purpose, uint64_t index)
{
    const uint64_t z = Mix(Mix(Mix(runSeed) ^ static_cast<uint64_t>(purpose)) ^ index);
    // 2^31 - 2 states from 1 to the modulus less one.
    return 1u + static_cast<uint32_t>(z % (MinStdRandom::kModulus - 1u));
}
