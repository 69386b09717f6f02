#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "EvolverTestSupport.h"
#include "evolver/NetworkEvolver.h"
#include "evolver/RandomDraws.h"

namespace
{
// Hands out a fixed list of 32-bit outputs and counts what was taken.
struct ScriptedEngine
{
    std::vector<uint32_t> outputs;
    size_t taken = 0;
    uint32_t operator()() { return outputs.at(taken++); }
};

constexpr uint32_t kHalf = 0x80000000u;        // c = 0.5
constexpr uint32_t kThreeQuarters = 0xC0000000u; // c = 0.75
constexpr uint32_t kQuarter = 0x40000000u;      // c = 0.25
} // namespace

TEST(RandomDraws, CanonicalValueStaysBelowOne)
{
    struct Case
    {
        uint32_t output;
        float expected;
    };
    const Case cases[] = {
        {0u, 0.0f},
        {kHalf, 0.5f},
        {0x80u, 0x1p-25f},
        {0xFFFFFF7Fu, 0x1.fffffep-1f}, // rounds down to 2^32 - 256
        {0xFFFFFF80u, 0x1.fffffep-1f}, // rounds up to 2^32: pulled back below 1
        {0xFFFFFFFFu, 0x1.fffffep-1f},
    };
    for (const Case& c : cases)
    {
        ScriptedEngine engine{{c.output}};
        EXPECT_EQ(CanonicalValue(engine), c.expected) << c.output;
    }
}

TEST(RandomDraws, UniformDrawSpansMinusOneToOne)
{
    ScriptedEngine engine{{0u, kHalf, 0xFFFFFFFFu}};
    UniformDistribution uniform;
    EXPECT_EQ(uniform(engine), -1.0f);
    EXPECT_EQ(uniform(engine), 0.0f);
    EXPECT_EQ(uniform(engine), 0x1.fffffcp-1f); // 2 x (1 - 2^-24) - 1
}

TEST(RandomDraws, Random01AndIndicesComeFromOneUniformDraw)
{
    NetworkEvolver evolver; // default seed 5489
    evolver_test::Replay replay{std::mt19937(5489u)};
    for (int i = 0; i < 1000; ++i)
    {
        const float value = evolver.Random01();
        ASSERT_EQ(value, replay.Random01());
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
    for (uint32_t count : {1u, 2u, 7u, 1000u})
    {
        for (int i = 0; i < 200; ++i)
        {
            const uint32_t index = evolver.RandomIndex(count);
            ASSERT_EQ(index, replay.Index(count));
            ASSERT_LT(index, count);
        }
    }
    EXPECT_EQ(evolver.RandomIndex(0), 0u);
    replay.engine.discard(1);
    EXPECT_EQ(evolver.randomEngine, replay.engine);
}

TEST(RandomDraws, PolarMethodRejectsThenCachesTheSecondValue)
{
    ScriptedEngine engine{{
        0xF0000000u, 0xF0000000u,     // p = q = 0.875: s > 1, rejected
        0u, kHalf + (1u << 19),       // p = -1, q = 2^-12: s rounds to exactly 1, rejected
        kHalf, kThreeQuarters,        // p = 0: rejected
        kThreeQuarters, kQuarter,     // p = 0.5, q = -0.5: s = 0.5, accepted
        kThreeQuarters, kThreeQuarters, // p = q = 0.5 for the draw after the cached one
    }};
    NormalDistribution normal;
    const double scale = std::sqrt(-2.0 * std::log(0.5) / 0.5);

    const float first = normal(engine);
    EXPECT_EQ(engine.taken, 8u);
    EXPECT_NEAR(first, 0.5 * scale, 1e-6);
    const float second = normal(engine);
    EXPECT_EQ(engine.taken, 8u); // the cached value costs no draw
    EXPECT_EQ(second, -first);
    const float third = normal(engine);
    EXPECT_EQ(engine.taken, 10u);
    EXPECT_EQ(third, first);

    // Reset forgets the cached value: the next draw starts a new pair.
    ScriptedEngine again{{kThreeQuarters, kQuarter, kQuarter, kThreeQuarters}};
    normal.Reset();
    normal(again);
    normal.Reset();
    EXPECT_EQ(normal(again), -first);
    EXPECT_EQ(again.taken, 4u);
}

// An engine stuck on one value gives pairs that are always refused (an MT19937 whose state is
// all zeros draws 0 for ever): the draw gives up after its bounded attempts with the mean, as
// a pair, instead of spinning.
TEST(RandomDraws, PolarMethodEndsOnAnEngineStuckOnOneValue)
{
    struct StuckEngine
    {
        uint32_t value;
        size_t taken = 0;
        uint32_t operator()()
        {
            ++taken;
            return value;
        }
    };
    // 0 gives p = q = -1 and 0xFFFFFFFF gives p = q just below 1: s near 2 either way. 2^31
    // gives p = q = 0, refused as a zero.
    for (const uint32_t value : {0u, 0xFFFFFFFFu, kHalf})
    {
        SCOPED_TRACE(value);
        StuckEngine engine{value};
        NormalDistribution normal{.mean = 3.0f, .standardDeviation = 2.0f};
        EXPECT_EQ(normal(engine), 3.0f);
        EXPECT_EQ(engine.taken, 2u * NormalDistribution::kMaxAttempts);
        EXPECT_EQ(normal(engine), 3.0f); // the pair's second value
        EXPECT_EQ(engine.taken, 2u * NormalDistribution::kMaxAttempts);
    }
}
