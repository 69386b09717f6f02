#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "games/MinStdRandom.h"

namespace
{
constexpr uint64_t kModulus = 2147483647u;

uint64_t PowMod(uint64_t base, uint64_t exponent)
{
    uint64_t result = 1;
    base %= kModulus;
    while (exponent > 0)
    {
        if (exponent & 1u)
            result = result * base % kModulus;
        base = base * base % kModulus;
        exponent >>= 1;
    }
    return result;
}

// An engine whose next draw is exactly x (1 .. 2^31 - 2): the state before x is x / 48271 mod p.
MinStdRandom EngineAbout(uint32_t x)
{
    const uint64_t inverse = PowMod(48271u, kModulus - 2u);
    MinStdRandom engine;
    engine.state = static_cast<uint32_t>(x * inverse % kModulus);
    return engine;
}

TEST(MinStdRandom, SeedingReducesModuloAndReplacesZero)
{
    struct Case
    {
        uint32_t seed;
        uint32_t state;
    };
    const Case cases[] = {
        {0u, 1u},
        {1u, 1u},
        {5u, 5u},
        {2147483646u, 2147483646u},
        {2147483647u, 1u},           // the modulus itself is 0, which becomes 1
        {2147483648u, 1u},
        {4294967294u, 1u},           // twice the modulus
        {4294967295u, 1u},
        {4000000000u, 1852516353u},
    };
    for (const Case& c : cases)
    {
        MinStdRandom engine(c.seed);
        EXPECT_EQ(engine.state, c.state) << "seed " << c.seed;
    }
    EXPECT_EQ(MinStdRandom().state, 1u);
}

TEST(MinStdRandom, SequenceMatchesTheMinimalStandard)
{
    MinStdRandom engine;
    EXPECT_EQ(engine.Next(), 48271u);
    EXPECT_EQ(engine.Next(), 182605794u);
    for (int i = 3; i < 10000; ++i)
        engine.Next();
    EXPECT_EQ(engine.Next(), 399268537u); // the 10000th value, the standard's own check

    // Any seed, against the standard library's engine of the same definition.
    for (uint32_t seed : {7u, 123456789u, 2147483646u})
    {
        MinStdRandom ours(seed);
        std::minstd_rand reference(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(ours.Next(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(MinStdRandom, CopyContinuesTheSameSequence)
{
    MinStdRandom engine(99u);
    engine.Next();
    MinStdRandom copy = engine;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy.Next(), engine.Next());
}

TEST(MinStdRandom, UniformFloatRoundsTheLargestDrawsUpToOne)
{
    struct Case
    {
        uint32_t draw;
        float value;
    };
    const Case cases[] = {
        {1u, 0.0f},
        {2u, 1.0f / 2147483648.0f},
        {1073741825u, 0.5f},
        // 2^31 - 65 converts to 2^31 - 128: the largest value below 1.
        {2147483583u, 0.99999994f},
        // The 63 largest draws, 2^31 - 64 .. 2^31 - 2, convert to 2^31 exactly.
        {2147483584u, 1.0f},
        {2147483600u, 1.0f},
        {2147483646u, 1.0f},
    };
    for (const Case& c : cases)
    {
        MinStdRandom engine = EngineAbout(c.draw);
        EXPECT_EQ(engine.UniformFloat(), c.value) << "draw " << c.draw;
        EXPECT_EQ(engine.state, c.draw);
    }
}

TEST(MinStdRandom, UniformIntRejectsByTheThirtyBitRule)
{
    struct Case
    {
        const char* name;
        uint32_t firstDraw;
        uint32_t a;
        uint32_t b;
        int drawsUsed;
    };
    // The draws that follow firstDraw are read from a copy of the engine; the result must come
    // from the drawsUsed-th of them.
    const Case cases[] = {
        // 1073741821 - 1 = 1073741820 is in the last, incomplete block of 30: rejected.
        {"last incomplete block rejected", 1073741821u, 0u, 29u, 2},
        // 1073741820 - 1 = 1073741819 is the last value of the last complete block: kept.
        {"last complete block kept", 1073741820u, 0u, 29u, 1},
        // Above 2^30 a draw is not a 30-bit value at all; the draw after 1073741825 is
        // 1073814230, above 2^30 as well, so the third draw is used.
        {"draws above 2^30 skipped", 1073741825u, 0u, 29u, 3},
        {"draw of exactly 2^30 kept", 1073741824u, 10u, 10u + 1073741823u, 1},
    };
    for (const Case& c : cases)
    {
        MinStdRandom engine = EngineAbout(c.firstDraw);
        MinStdRandom reader = engine;
        uint32_t draws[3];
        for (uint32_t& draw : draws)
            draw = reader.Next();
        const uint32_t n = c.b - c.a + 1u;
        const uint32_t used = draws[c.drawsUsed - 1];
        const uint32_t expected = c.a + (used - 1u) % n;

        const uint32_t result = engine.UniformInt(c.a, c.b);
        EXPECT_EQ(result, expected) << c.name;
        EXPECT_EQ(engine.state, used) << c.name;
    }
}

TEST(MinStdRandom, UniformIntKnownValues)
{
    struct Case
    {
        const char* name;
        uint32_t seed;
        uint32_t a;
        uint32_t b;
        uint32_t expected;
        uint32_t stateAfter;
    };
    const Case cases[] = {
        // One value: nothing is drawn.
        {"single value", 1u, 7u, 7u, 7u, 1u},
        // 48271 - 1 = 48270 = 30 x 1609.
        {"range 0 to 29", 1u, 0u, 29u, 0u, 48271u},
        {"range 3 to 32", 1u, 3u, 32u, 3u, 48271u},
        // Beyond 2^30 two values are combined: 48270 x 2^30 + 182605793 mod 2^32, taken mod 2^31.
        {"range of 2^31", 1u, 0u, 2147483647u, 182605793u, 182605794u},
        // The whole 32-bit range: the combined value itself.
        {"full 32-bit range", 1u, 0u, 4294967295u, 2330089441u, 182605794u},
    };
    for (const Case& c : cases)
    {
        MinStdRandom engine(c.seed);
        EXPECT_EQ(engine.UniformInt(c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(engine.state, c.stateAfter) << c.name;
    }
}

TEST(MinStdRandom, UniformIntStaysInRangeAndCoversIt)
{
    MinStdRandom engine(2024u);
    int counts[30] = {};
    for (int i = 0; i < 30000; ++i)
    {
        const uint32_t value = engine.UniformInt(100u, 129u);
        ASSERT_GE(value, 100u);
        ASSERT_LE(value, 129u);
        ++counts[value - 100u];
    }
    for (int count : counts)
    {
        EXPECT_GT(count, 800);
        EXPECT_LT(count, 1200);
    }
}
} // namespace
