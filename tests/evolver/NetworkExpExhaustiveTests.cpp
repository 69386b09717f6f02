#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "evolver/NeuralNetwork.h"

// The vector exponential FeedForward uses may stand in for std::exp only if the two agree on
// every float, so this test tries all 2^32 bit patterns (NaNs, infinities and subnormals
// included) instead of a sample. It takes seconds in a normal build and minutes under the
// sanitizers, which add nothing to a pure arithmetic check: there it is skipped.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EXHAUSTIVE_EXP_SKIPPED 1
#endif

namespace
{
struct Mismatch
{
    uint32_t bits = 0;    // the argument
    uint32_t vector = 0;  // NetworkExp's result
    uint32_t scalar = 0;  // std::exp's result
};

// Checks the arguments [first, first + count) in batches; returns the mismatches found, at most a
// few (one is enough to fail).
std::vector<Mismatch> CheckRange(uint64_t first, uint64_t count)
{
    constexpr uint32_t kBatch = 4096;
    std::vector<float> arguments(kBatch);
    std::vector<float> results(kBatch);
    std::vector<Mismatch> found;
    for (uint64_t start = first; start < first + count && found.size() < 8; start += kBatch)
    {
        for (uint32_t i = 0; i < kBatch; ++i)
        {
            const uint32_t bits = static_cast<uint32_t>(start + i);
            std::memcpy(&arguments[i], &bits, sizeof bits);
        }
        NetworkExp(arguments.data(), results.data(), kBatch);
        for (uint32_t i = 0; i < kBatch; ++i)
        {
            const float expected = std::exp(arguments[i]);
            if (std::memcmp(&expected, &results[i], sizeof expected) != 0)
            {
                Mismatch mismatch;
                std::memcpy(&mismatch.bits, &arguments[i], sizeof(float));
                std::memcpy(&mismatch.vector, &results[i], sizeof(float));
                std::memcpy(&mismatch.scalar, &expected, sizeof(float));
                found.push_back(mismatch);
            }
        }
    }
    return found;
}
} // namespace

TEST(NetworkExp, EqualsStdExpForEveryFloat)
{
#ifdef EXHAUSTIVE_EXP_SKIPPED
    GTEST_SKIP() << "exhaustive arithmetic check skipped under the sanitizers";
#else
    if (!NetworkUsesVectorPath())
    {
        GTEST_SKIP() << "this processor runs the portable path, which calls std::exp itself";
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr uint64_t kAll = uint64_t{1} << 32;
    const uint64_t share = kAll / threads;
    std::vector<std::vector<Mismatch>> found(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
    {
        const uint64_t first = share * t;
        const uint64_t count = (t + 1 == threads) ? kAll - first : share;
        workers.emplace_back([&found, t, first, count] { found[t] = CheckRange(first, count); });
    }
    for (std::thread& worker : workers)
    {
        worker.join();
    }
    for (const std::vector<Mismatch>& list : found)
    {
        for (const Mismatch& mismatch : list)
        {
            ADD_FAILURE() << std::hex << "exp of bits 0x" << mismatch.bits << ": vector 0x" << mismatch.vector
                          << ", std::exp 0x" << mismatch.scalar;
        }
    }
#endif
}

TEST(NetworkExp, HandlesEveryBatchLengthAndTheLibrarysSpecialArguments)
{
    // Lengths around the vector width, and arguments on both sides of the library's own
    // thresholds (|x| >= 88 takes its special branch; overflow past 88.72, zero below -103.97).
    const float table[] = {0.0f, -0.0f, 1.0f, -1.0f, 87.99f, 88.0f, 88.7f, 88.73f, 89.0f,
                           -88.0f, -100.0f, -103.9f, -104.0f, -150.0f, 1e-30f, -1e-30f,
                           INFINITY, -INFINITY, NAN, 0.5f, -0.25f, 20.0f};
    constexpr size_t kCount = sizeof table / sizeof table[0];
    for (size_t length = 0; length <= kCount; ++length)
    {
        std::vector<float> result(length + 1, 7.0f);
        NetworkExp(table, result.data(), length);
        for (size_t i = 0; i < length; ++i)
        {
            const float expected = std::exp(table[i]);
            EXPECT_EQ(std::memcmp(&expected, &result[i], sizeof expected), 0) << "argument " << table[i];
        }
        EXPECT_EQ(result[length], 7.0f) << "wrote past the end at length " << length;
    }
}
