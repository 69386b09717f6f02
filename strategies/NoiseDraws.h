#pragma once

#include <cstdint>

// The strategies' noise, written out here like the evolver's draws (evolver/RandomDraws.h) so a
// seed gives the same candidates on every machine and library. Every row of a generation's noise
// (a candidate's, or a mirrored pair's) comes from an engine of its own, started from the
// strategy's seed, the generation and the row: a row is the same whichever thread draws it and
// in whatever order, and a resumed run needs no engine state. All the normal draw's arithmetic
// after the tables is in 32-bit floats.

// SplitMix64 (Steele, Lea and Flood, 2014): a 64-bit counter stepped by the golden gamma and
// scrambled. Cheap, and a full 64 bits a step, so one step can give a normal draw both its
// layer and its value.
struct RowEngine
{
    uint64_t state = 0;

    // The finaliser of the counter: a bijection of 64-bit values that spreads every input bit.
    static uint64_t Scramble(uint64_t value)
    {
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
        return value ^ (value >> 31);
    }

    uint64_t operator()()
    {
        state += 0x9e3779b97f4a7c15ull;
        return Scramble(state);
    }
};

// The engine of noise row row in generation generation (Tells done) of the strategy seeded by
// seed: Scramble(Scramble(Scramble(seed) + generation) + row). Each scramble is a bijection, so
// the rows of one generation start from distinct states.
inline RowEngine RowEngineFor(uint32_t seed, uint32_t generation, uint32_t row)
{
    uint64_t key = RowEngine::Scramble(seed);
    key = RowEngine::Scramble(key + generation);
    return RowEngine{RowEngine::Scramble(key + row)};
}

// The ziggurat's 128 layers, built once at start-up from Marsaglia and Tsang's construction (in
// doubles): layer i's right edge times 2^-31 (width), the density at that edge (height), and the
// largest magnitude of a signed 32-bit value that lies inside the layer below (inner). Layer 0
// is the base with the tail, 127 the widest rectangle, 1 the top.
struct ZigguratTables
{
    float width[128];
    float height[128];
    uint32_t inner[128];
};
extern const ZigguratTables kZiggurat;

// The rest of a normal draw whose first step, bits, fell outside its layer's inner rectangle:
// the tail, a wedge, or new steps.
float NormalOutsideRectangle(RowEngine& engine, uint64_t bits);

// No StandardNormal draw is larger in magnitude: the rectangles end at 3.4426, and the tail's
// farthest point is 3.4426 + ln(2^24) / 3.4426 = 8.275, as its uniform draws are at least 2^-24.
// The strategies bound what their own updates can reach by it.
inline constexpr double kLargestNormalDraw = 8.3;

// A standard normal draw by Marsaglia and Tsang's ziggurat (2000) of 128 layers: one engine
// step nearly always (98.8 %), the wedges and the tail beyond 3.4426 by rejection. The layer
// comes from the step's low 7 bits and the value from its high 32, so the two are independent
// (the original took both from one 32-bit value).
inline float StandardNormal(RowEngine& engine)
{
    const uint64_t bits = engine();
    const uint32_t layer = static_cast<uint32_t>(bits) & 127u;
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude < kZiggurat.inner[layer])
        return static_cast<float>(value) * kZiggurat.width[layer];
    return NormalOutsideRectangle(engine, bits);
}
