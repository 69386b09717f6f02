#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StrategyTestSupport.h"

// Each strategy maximises simple functions from the origin with a fixed seed and must bring its
// mean within a stated distance of the optimum inside a generation budget.

namespace
{
// The optimum of the shifted problems: 1, -0.5, 1, -0.5, ... scaled up along the vector.
float Shift(uint32_t i)
{
    return (i % 2 == 0 ? 1.0f : -0.5f) * (1.0f + 0.05f * static_cast<float>(i));
}

float NegativeSphere(const float* x, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float d = x[i] - Shift(i);
        sum += d * d;
    }
    return -sum;
}

// Axis scales from 1 to top (condition top^2 in the quadratic).
template <int top>
float NegativeEllipsoid(const float* x, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float scale =
            std::pow(static_cast<float>(top), n > 1 ? static_cast<float>(i) / (n - 1) : 0.0f);
        const float d = scale * (x[i] - Shift(i));
        sum += d * d;
    }
    return -sum;
}

// Optimum at all ones.
float NegativeRosenbrock(const float* x, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i + 1 < n; ++i)
    {
        const float a = x[i + 1] - x[i] * x[i];
        const float b = 1.0f - x[i];
        sum += 100.0f * a * a + b * b;
    }
    return -sum;
}

struct Problem
{
    const char* name;
    float (*fitness)(const float*, uint32_t);
    bool optimumAtOnes; // else at Shift(i)
};

const Problem kSphere = {"sphere", NegativeSphere, false};
const Problem kEllipsoid = {"shifted ellipsoid", NegativeEllipsoid<10>, false};
// Only a learnt covariance (or per-weight sigma) gets far along the flat axes of this one.
const Problem kSteepEllipsoid = {"steep ellipsoid", NegativeEllipsoid<1000>, false};
const Problem kRosenbrock = {"Rosenbrock", NegativeRosenbrock, true};

struct SolveCase
{
    const StrategyKind& kind;
    const Problem& problem;
    uint32_t dimension;
    uint32_t population;
    uint32_t generations;
    float tolerance; // largest distance of the mean from the optimum
};

float DistanceToOptimum(const Strategy& strategy, const Problem& problem)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < strategy.Dimension(); ++i)
    {
        const float d = strategy.Mean()[i] - (problem.optimumAtOnes ? 1.0f : Shift(i));
        sum += d * d;
    }
    return std::sqrt(sum);
}
} // namespace

TEST(StrategySolve, ReachesTheOptimumWithinTheBudget)
{
    const StrategyKind& cma = kStrategyKinds[0];
    const StrategyKind& diagonal = kStrategyKinds[1];
    const StrategyKind& openAi = kStrategyKinds[2];
    const StrategyKind& snes = kStrategyKinds[3];
    const SolveCase cases[] = {
        {cma, kSphere, 10, 12, 200, 1e-3f},
        {cma, kSphere, 50, 100, 200, 1e-3f},
        {cma, kEllipsoid, 10, 12, 400, 1e-3f},
        {cma, kSteepEllipsoid, 10, 12, 600, 1e-3f},
        {cma, kRosenbrock, 4, 10, 600, 1e-2f},
        {diagonal, kSteepEllipsoid, 10, 12, 600, 1e-3f},
        {diagonal, kSphere, 30, 20, 300, 1e-3f},
        {diagonal, kEllipsoid, 20, 20, 400, 1e-3f},
        {openAi, kSphere, 20, 50, 400, 0.05f},
        {openAi, kEllipsoid, 10, 50, 600, 0.05f},
        {snes, kSphere, 30, 20, 400, 1e-3f},
        {snes, kEllipsoid, 10, 20, 400, 1e-3f},
        {snes, kSteepEllipsoid, 10, 20, 600, 1e-3f},
    };
    for (const SolveCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind.name) + " on " + c.problem.name + " in " +
                     std::to_string(c.dimension) + " dimensions");
        auto strategy = c.kind.make(c.dimension, c.population, 5u, {});
        std::vector<float> candidates(static_cast<size_t>(c.population) * c.dimension);
        std::vector<float> fitnesses(c.population);
        for (uint32_t g = 0; g < c.generations; ++g)
        {
            strategy->Ask(candidates.data());
            for (uint32_t k = 0; k < c.population; ++k)
            {
                fitnesses[k] = c.problem.fitness(&candidates[static_cast<size_t>(k) * c.dimension],
                                                 c.dimension);
            }
            strategy->Tell(fitnesses.data());
        }
        const float distance = DistanceToOptimum(*strategy, c.problem);
        EXPECT_LE(distance, c.tolerance);
    }
}
