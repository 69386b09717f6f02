#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "strategies/NoiseDraws.h"

// The strategies' normal draw has the standard normal's mass where it should, the body, the
// wedges and the tail alike; and each row's engine is its own for every seed, generation and row.

namespace
{
std::vector<float> Draws(uint32_t seed, uint32_t generation, uint32_t row, size_t count)
{
    RowEngine engine = RowEngineFor(seed, generation, row);
    std::vector<float> values(count);
    for (float& value : values)
        value = StandardNormal(engine);
    return values;
}
} // namespace

TEST(NoiseDraws, TheNormalDrawHasTheStandardNormalsMass)
{
    constexpr size_t kRows = 64;
    constexpr size_t kPerRow = 1 << 15;
    constexpr double kCount = static_cast<double>(kRows * kPerRow);
    std::vector<float> values;
    for (uint32_t row = 0; row < kRows; ++row)
    {
        const std::vector<float> drawn = Draws(5, 2, row, kPerRow);
        values.insert(values.end(), drawn.begin(), drawn.end());
    }
    double sum = 0.0;
    double squares = 0.0;
    for (const float value : values)
    {
        ASSERT_TRUE(std::isfinite(value));
        sum += value;
        squares += static_cast<double>(value) * value;
    }
    EXPECT_NEAR(sum / kCount, 0.0, 5.0 / std::sqrt(kCount));
    EXPECT_NEAR(squares / kCount, 1.0, 5.0 * std::sqrt(2.0 / kCount));

    // P(X > a) at points in the top layers' wedges, the middle, the widest layers and the tail
    // (beyond 3.4426), against the exact value: within five standard errors.
    for (const double a : {-2.5, -0.5, 0.0, 0.05, 0.3, 1.0, 2.0, 3.0, 3.3, 3.5, 4.0})
    {
        SCOPED_TRACE("above " + std::to_string(a));
        double above = 0.0;
        for (const float value : values)
            above += value > a ? 1.0 : 0.0;
        const double p = 0.5 * std::erfc(a / std::sqrt(2.0));
        EXPECT_NEAR(above / kCount, p, 5.0 * std::sqrt(p * (1.0 - p) / kCount) + 1.0 / kCount);
    }
}

TEST(NoiseDraws, EachSeedGenerationAndRowHasItsOwnStream)
{
    const std::vector<float> row = Draws(9, 3, 17, 64);
    EXPECT_EQ(Draws(9, 3, 17, 64), row);
    for (const auto& [seed, generation, index] :
         {std::tuple{10u, 3u, 17u}, std::tuple{9u, 4u, 17u}, std::tuple{9u, 3u, 18u}, std::tuple{9u, 17u, 3u},
          std::tuple{17u, 3u, 9u}})
    {
        SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(generation) + " " + std::to_string(index));
        const std::vector<float> other = Draws(seed, generation, index, 64);
        size_t same = 0;
        for (size_t i = 0; i < row.size(); ++i)
            same += other[i] == row[i] ? 1 : 0;
        EXPECT_LT(same, 4u);
    }
}
