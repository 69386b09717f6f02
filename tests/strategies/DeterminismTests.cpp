#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StrategyTestSupport.h"
#include "support/AllocationCounter.h"

// One seed gives one run, bit for bit: across objects, across a save and restore into a fresh
// object, and on any number of worker threads. Ask and Tell allocate nothing once the strategy
// exists.

namespace
{
// A deterministic fitness with few ties: minus the distance to 0.3 in every weight.
void Score(const std::vector<float>& candidates, uint32_t dimension, std::vector<float>& fitnesses)
{
    for (size_t k = 0; k < fitnesses.size(); ++k)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < dimension; ++i)
        {
            const float d = candidates[k * dimension + i] - 0.3f;
            sum += d * d;
        }
        fitnesses[k] = -sum;
    }
}

// Runs generations, appending every Ask's candidates to trace.
void RunGenerations(Strategy& strategy, uint32_t generations, std::vector<float>& trace)
{
    const uint32_t n = strategy.Dimension();
    std::vector<float> candidates(static_cast<size_t>(strategy.PopulationSize()) * n);
    std::vector<float> fitnesses(strategy.PopulationSize());
    for (uint32_t g = 0; g < generations; ++g)
    {
        strategy.Ask(candidates.data());
        trace.insert(trace.end(), candidates.begin(), candidates.end());
        Score(candidates, n, fitnesses);
        strategy.Tell(fitnesses.data());
    }
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Dimension 100 at the default CMA-ES population decomposes every third generation, so a
// restore lands between decompositions; population 11 makes OpenAI-ES carry its odd row.
constexpr uint32_t kDimension = 100;
constexpr uint32_t kPopulation = 11;
} // namespace

// A host builds its strategy before it knows the first mean and places it with StartAt: the
// run is the one of a strategy built with that mean. Once asked, the mean stays where it is.
TEST(StrategyDeterminism, AMeanPlacedBeforeTheFirstAskGivesTheRunBuiltWithIt)
{
    std::vector<float> start(kDimension);
    for (uint32_t i = 0; i < kDimension; ++i)
        start[i] = 0.01f * static_cast<float>(i) - 0.4f;
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        auto built = kind.make(kDimension, kPopulation, 9u, start);
        auto placed = kind.make(kDimension, kPopulation, 9u, {});
        placed->StartAt(start.data());
        std::vector<float> builtTrace;
        std::vector<float> placedTrace;
        RunGenerations(*built, 4, builtTrace);
        RunGenerations(*placed, 4, placedTrace);
        EXPECT_TRUE(SameBits(builtTrace, placedTrace));
        EXPECT_THROW(placed->StartAt(start.data()), std::logic_error);
        std::vector<float> candidates(static_cast<size_t>(kPopulation) * kDimension);
        placed->Ask(candidates.data());
        EXPECT_THROW(placed->StartAt(start.data()), std::logic_error);
    }
}

TEST(StrategyDeterminism, OneSeedGivesOneRunAndAnotherSeedAnother)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        std::vector<float> first;
        std::vector<float> second;
        std::vector<float> other;
        auto a = kind.make(kDimension, kPopulation, 9u, {});
        auto b = kind.make(kDimension, kPopulation, 9u, {});
        auto c = kind.make(kDimension, kPopulation, 10u, {});
        RunGenerations(*a, 8, first);
        RunGenerations(*b, 8, second);
        RunGenerations(*c, 8, other);
        EXPECT_TRUE(SameBits(first, second));
        EXPECT_FALSE(SameBits(first, other));
        EXPECT_EQ(std::memcmp(a->Mean(), b->Mean(), kDimension * sizeof(float)), 0);
    }
}

TEST(StrategyDeterminism, ARestoredStrategyContinuesBitForBit)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        for (uint32_t half : {1u, 4u, 7u})
        {
            SCOPED_TRACE(std::string(kind.name) + ", restored after " + std::to_string(half) +
                         " generations");
            std::vector<float> straight;
            auto uninterrupted = kind.make(kDimension, kPopulation, 3u, {});
            RunGenerations(*uninterrupted, 2 * half, straight);

            std::vector<float> resumed;
            auto before = kind.make(kDimension, kPopulation, 3u, {});
            RunGenerations(*before, half, resumed);
            const SavedState saved(*before);
            before.reset(); // nothing of the first object survives but its saved blocks
            auto after = kind.make(kDimension, kPopulation, 3u, {});
            const std::vector<StateBlock> views = saved.Views();
            after->Restore(views);
            EXPECT_EQ(after->Generation(), half);
            RunGenerations(*after, half, resumed);

            EXPECT_TRUE(SameBits(straight, resumed));
            EXPECT_EQ(std::memcmp(uninterrupted->Mean(), after->Mean(), kDimension * sizeof(float)),
                      0);
        }
    }
}

// A run saved between generations is saved with an Ask pending: the state from before that Ask
// is the state between the Tell and the Ask, and a fresh strategy restored to it asks the pending
// candidates again.
TEST(StrategyDeterminism, TheStateBeforeAPendingAskAsksItsCandidatesAgain)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        for (uint32_t told : {0u, 1u, 4u})
        {
            SCOPED_TRACE(std::string(kind.name) + " after " + std::to_string(told) + " generations");
            auto strategy = kind.make(kDimension, kPopulation, 6u, {});
            std::vector<float> trace;
            RunGenerations(*strategy, told, trace);
            EXPECT_THROW(strategy->StateBeforeAsk(), std::logic_error);
            const SavedState between(*strategy);
            std::vector<float> pending(static_cast<size_t>(kPopulation) * kDimension);
            strategy->Ask(pending.data());
            EXPECT_THROW(strategy->State(), std::logic_error);
            const SavedState beforeAsk(strategy->StateBeforeAsk());
            ASSERT_EQ(beforeAsk.blocks.size(), between.blocks.size());
            for (size_t b = 0; b < between.blocks.size(); ++b)
            {
                EXPECT_EQ(beforeAsk.blocks[b].name, between.blocks[b].name);
                EXPECT_EQ(beforeAsk.blocks[b].bytes, between.blocks[b].bytes) << between.blocks[b].name;
            }

            auto restored = kind.make(kDimension, kPopulation, 6u, {});
            restored->Restore(beforeAsk.Views());
            std::vector<float> again(pending.size());
            restored->Ask(again.data());
            EXPECT_TRUE(SameBits(again, pending));
        }
    }
}

namespace
{
// A host that runs every round on threads started for it, as many as asked.
void RunOnThreads(void*, uint32_t count, StrategyWorkers::Job job, void* context)
{
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < count; ++w)
        threads.emplace_back(job, context, w);
    for (std::thread& thread : threads)
        thread.join();
}
} // namespace

// Ask's rows and Tell's per-weight sums spread over the workers: a sum split by worker, or a row
// drawn from an engine shared by the workers, would give other bits on another count. Dimension
// 2500 cuts Tell's work into three chunks and Ask's into a row each; dimension 100 gives the full
// CMA-ES a chunk per covariance column. Population 240 makes every piece of work large enough to
// be spread.
TEST(StrategyDeterminism, AnyNumberOfWorkersGivesTheSameRun)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        for (const uint32_t dimension : {100u, 2500u})
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(dimension) + " weights");
            std::vector<std::vector<float>> traces;
            for (const uint32_t count : {1u, 2u, 3u, 8u})
            {
                auto strategy = kind.make(dimension, 240, 12u, {});
                strategy->SetWorkers({count > 1 ? RunOnThreads : nullptr, nullptr, count});
                RunGenerations(*strategy, 4, traces.emplace_back());
                traces.back().insert(traces.back().end(), strategy->Mean(), strategy->Mean() + dimension);
            }
            for (size_t t = 1; t < traces.size(); ++t)
                EXPECT_TRUE(SameBits(traces[0], traces[t])) << "run " << t;
        }
    }
}

TEST(StrategyDeterminism, AskAndTellAllocateNothing)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        auto strategy = kind.make(kDimension, kPopulation, 4u, {});
        std::vector<float> candidates(static_cast<size_t>(kPopulation) * kDimension);
        std::vector<float> fitnesses(kPopulation);
        std::vector<float> trace;
        RunGenerations(*strategy, 2, trace);
        for (uint32_t g = 0; g < 6; ++g)
        {
            AllocationCounter::allocations = 0;
            AllocationCounter::counting = true;
            strategy->Ask(candidates.data());
            AllocationCounter::counting = false;
            Score(candidates, kDimension, fitnesses);
            AllocationCounter::counting = true;
            strategy->Tell(fitnesses.data());
            AllocationCounter::counting = false;
            EXPECT_EQ(AllocationCounter::allocations, 0) << "generation " << g;
        }
    }
}
