#include <gtest/gtest.h>

#include "StrategyTestSupport.h"

TEST(Placeholder, Builds)
{
    auto s = MakeCmaEs(5, 8, 1, {});
    std::vector<float> x(40);
    s->Ask(x.data());
    EXPECT_EQ(s->Dimension(), 5u);
}
