#pragma once

#include <cstdint>

// Where a start state's random engine begins. Every training start state after a generation's
// first, and every held-out start state, gets an engine of its own seeded here, so that no two
// of them are windows onto one pipe or food sequence (as they were when each was drawn from the
// engine just after the one before it).

// What a start state is for: part of the seed, so that training and test never meet.
enum class StartStatePurpose : uint32_t
{
    Training = 1,
    HeldOut = 2,
};

// The MinStd seed of start state index for purpose in the run of seed runSeed:
//   z = Mix(Mix(Mix(runSeed) ^ purpose) ^ index),  seed = 1 + z mod (2^31 - 2),
// where Mix is SplitMix64's step (add 0x9E3779B97F4A7C15, then its two xor-shift-multiply
// rounds and a final xor-shift). The result is always in 1 .. 2^31 - 2, a state MinStdRandom
// takes as it is (never 0, never the modulus). A pure function: the same three give the same
// seed on every machine.
uint32_t StartStateSeed(uint32_t runSeed, StartStatePurpose purpose, uint64_t index);

// The index of training start state k (1 .. Episodes - 1) of a set whose first state was drawn
// by the game's engine in state firstState: the set's key in the high half, k in the low half.
// Two generations that draw new sets start from different engine states, so their sets differ;
// a kept set is found again from the engine state a run file already holds.
inline uint64_t TrainingStartIndex(uint32_t firstState, uint32_t k)
{
    return (static_cast<uint64_t>(firstState) << 32) | k;
}
