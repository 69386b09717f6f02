/*
 * Drives each strategy directly, with no session: Ask fills a buffer of population rows of n
 * weights each, and Tell takes one fitness per candidate in the same order. Most tests create
 * strategies through the kStrategyKinds factories from the support header, and some build CmaEs or
 * OpenAiEs from their configs. A strategy's internal state is read through State(), a list of
 * named, typed blocks, to check that values stay finite, that block sizes follow the covariance
 * mode, and that the eigen decomposition matches. Ranking is also tested on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "StrategyTestSupport.h"
#include "strategies/Ranking.h"

// What each strategy promises beyond solving: equal fitnesses share their weight, a plateau
// produces no NaN, the covariance mode follows the dimension, the mean starts where asked, and
// OpenAI-ES mirrors its candidates.

namespace
{
// Returns false at the first NaN or infinity; an empty range counts as finite.
bool AllFinite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}
} // namespace

TEST(StrategyRanking, EqualFitnessesShareTheirRanksWeights)
{
    struct Case
    {
        std::vector<float> fitness;
        std::vector<uint32_t> order;   // best first, ties by index
        std::vector<double> expected;  // per candidate, from rank weights 8, 4, 2, 1
    };
    // Tied candidates share the average of their ranks' weights. For example, with {3, 1, 3, 2},
    // candidates 0 and 2 hold ranks 0 and 1 and get (8 + 4) / 2 = 6 each. Four equal values get (8
    // + 4 + 2 + 1) / 4 = 3.75, and three -1s on ranks 1 to 3 get (4 + 2 + 1) / 3.
    const Case cases[] = {
        {{1.0f, 3.0f, 2.0f, 0.0f}, {1, 2, 0, 3}, {2.0, 8.0, 4.0, 1.0}},
        {{3.0f, 1.0f, 3.0f, 2.0f}, {0, 2, 3, 1}, {6.0, 1.0, 6.0, 2.0}},
        {{5.0f, 5.0f, 5.0f, 5.0f}, {0, 1, 2, 3}, {3.75, 3.75, 3.75, 3.75}},
        {{-1.0f, 2.0f, -1.0f, -1.0f}, {1, 0, 2, 3}, {7.0 / 3.0, 8.0, 7.0 / 3.0, 7.0 / 3.0}},
    };
    const double rankWeights[] = {8.0, 4.0, 2.0, 1.0};
    for (const Case& c : cases)
    {
        std::vector<uint32_t> order(4);
        std::vector<double> weights(4);
        // RankBestFirst fills order with candidate indices from best to worst. WeightsByRank then
        // gives each candidate the weight of its rank, with ties sharing the average.
        RankBestFirst(c.fitness.data(), 4, order.data());
        WeightsByRank(c.fitness.data(), order.data(), rankWeights, 4, weights.data());
        EXPECT_EQ(order, c.order);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_DOUBLE_EQ(weights[k], c.expected[k]) << "candidate " << k;
        }
    }
}

TEST(StrategyTies, APlateauGivesNoNaN)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        const uint32_t n = 12;
        const uint32_t population = 10;
        auto strategy = kind.make(n, population, 6u, std::vector<float>(n, 0.25f));
        std::vector<float> candidates(static_cast<size_t>(population) * n);
        const std::vector<float> equal(population, -3.0f);
        // 200 generations of identical fitness check that the update stays finite when the ranking
        // carries no information at all.
        for (uint32_t g = 0; g < 200; ++g)
        {
            strategy->Ask(candidates.data());
            ASSERT_TRUE(AllFinite(candidates.data(), candidates.size())) << "generation " << g;
            strategy->Tell(equal.data());
            ASSERT_TRUE(AllFinite(strategy->Mean(), n)) << "generation " << g;
        }
        // Only Float64 and Float32 blocks are checked; blocks of any other type are skipped.
        for (const StateBlock& block : strategy->State())
        {
            if (block.type == StateType::Float64)
            {
                const double* values = static_cast<const double*>(block.data);
                for (size_t i = 0; i < block.count; ++i)
                {
                    ASSERT_TRUE(std::isfinite(values[i])) << block.name << " at " << i;
                }
            }
            else if (block.type == StateType::Float32)
            {
                EXPECT_TRUE(AllFinite(static_cast<const float*>(block.data), block.count))
                    << block.name;
            }
        }
    }
}

TEST(StrategyTies, OpenAiEsStandsStillOnAPlateauAndCmaEsWidensItsSearch)
{
    const uint32_t n = 8;
    const std::vector<float> start = {0.5f, -1.0f, 2.0f, 0.0f, 1.0f, 3.0f, -2.0f, 0.25f};
    OpenAiEsConfig openAiConfig = DefaultOpenAiEsConfig(n);
    openAiConfig.populationSize = 10;
    openAiConfig.weightDecay = 0.0f;
    openAiConfig.initialMean = start;
    OpenAiEs openAi(openAiConfig);
    CmaEsConfig cmaConfig = DefaultCmaEsConfig(n);
    cmaConfig.initialMean = start;
    CmaEs cma(cmaConfig);
    // 100 floats must hold one generation of either strategy: OpenAI-ES needs 10 × 8 = 80, and
    // CMA-ES's default population times 8 must also fit.
    std::vector<float> candidates(100);
    const std::vector<float> equal(10, 1.0f);
    for (int g = 0; g < 5; ++g)
    {
        openAi.Ask(candidates.data());
        openAi.Tell(equal.data());
        cma.Ask(candidates.data());
        // CMA-ES gets a fitness vector the size of its own population, which is not necessarily
        // 10.
        cma.Tell(std::vector<float>(cma.PopulationSize(), 1.0f).data());
    }
    // Compared exactly: five plateau generations must leave the OpenAI-ES mean bit for bit where
    // it started.
    EXPECT_EQ(std::vector<float>(openAi.Mean(), openAi.Mean() + n), start);
    EXPECT_GT(cma.Sigma(), cmaConfig.initialSigma);
}

TEST(StrategyModes, TheDimensionChoosesFullOrDiagonalCovariance)
{
    struct Case
    {
        uint32_t dimension;
        uint32_t limit;
        CmaEs::Mode mode;
        size_t covarianceValues;
        size_t eigenvectorValues;
    };
    const uint32_t defaultLimit = DefaultCmaEsConfig(43).fullCovarianceLimit;
    // The limit is inclusive: dimension 30 with limit 30 is full, with 30 × 30 = 900 covariance
    // values. Dimension 31 is diagonal, storing only 31 variances and no eigenvectors. Limit 0
    // makes even dimension 1 diagonal.
    const Case cases[] = {
        {30, 30, CmaEs::Mode::Full, 900, 900},
        {31, 30, CmaEs::Mode::Diagonal, 31, 0},
        {1, 0, CmaEs::Mode::Diagonal, 1, 0},
        {43, defaultLimit, CmaEs::Mode::Full, 43 * 43, 43 * 43},
        {41402, defaultLimit, CmaEs::Mode::Diagonal, 41402, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dimension) + " weights, limit " + std::to_string(c.limit));
        CmaEsConfig config = DefaultCmaEsConfig(c.dimension);
        config.fullCovarianceLimit = c.limit;
        CmaEs strategy(config);
        EXPECT_EQ(strategy.CovarianceMode(), c.mode);
        EXPECT_STREQ(strategy.ModeName(), c.mode == CmaEs::Mode::Full ? "full" : "diagonal");
        for (const StateBlock& block : strategy.State())
        {
            if (std::strcmp(block.name, "covariance") == 0)
            {
                EXPECT_EQ(block.count, c.covarianceValues);
            }
            if (std::strcmp(block.name, "eigenvectors") == 0)
            {
                EXPECT_EQ(block.count, c.eigenvectorValues);
            }
        }
    }
    // With the default limit of at least 1000, a 43-weight network always gets the full mode.
    EXPECT_GE(defaultLimit, 1000u);
}

TEST(StrategyStart, TheMeanStartsFromTheGivenVector)
{
    const uint32_t n = 5;
    const uint32_t population = 400;
    const std::vector<float> start = {4.0f, -3.0f, 0.5f, 10.0f, -7.0f};
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        // Population 400 makes the standard error of the candidates' average one twentieth of
        // their spread.
        auto strategy = kind.make(n, population, 8u, start);
        EXPECT_EQ(std::vector<float>(strategy->Mean(), strategy->Mean() + n), start);
        std::vector<float> candidates(static_cast<size_t>(population) * n);
        strategy->Ask(candidates.data());
        // The candidates' average is the start, within a few standard errors of the spread.
        for (uint32_t i = 0; i < n; ++i)
        {
            double sum = 0.0;
            double squares = 0.0;
            for (uint32_t k = 0; k < population; ++k)
            {
                const double x = candidates[static_cast<size_t>(k) * n + i];
                sum += x;
                squares += x * x;
            }
            const double average = sum / population;
            // max with 0 keeps rounding from producing a slightly negative variance before the
            // square root.
            const double spread = std::sqrt(std::max(0.0, squares / population - average * average));
            // The tolerance is 4 × spread / 20. The extra 1e-6 allows for rounding when the
            // candidates' average equals the start almost exactly, for example when mirrored pairs
            // cancel out.
            EXPECT_NEAR(average, start[i], 4.0 * spread / std::sqrt(population) + 1e-6) << i;
            EXPECT_GT(spread, 0.0) << i;
        }
    }
}

TEST(StrategyOpenAiEs, CandidatesComeInMirroredPairsAndAnOddOneIsTheMean)
{
    const uint32_t n = 7;
    for (uint32_t population : {6u, 7u})
    {
        SCOPED_TRACE(population);
        OpenAiEsConfig config = DefaultOpenAiEsConfig(n);
        config.populationSize = population;
        config.initialMean = {1.0f, 2.0f, 3.0f, -1.0f, 0.0f, 0.5f, -0.5f};
        OpenAiEs strategy(config);
        std::vector<float> candidates(static_cast<size_t>(population) * n);
        strategy.Ask(candidates.data());
        // Both populations give 3 pairs, rows 2p and 2p+1, whose offsets from the mean must be
        // opposite within 1e-6. Each offset must also be non-zero.
        for (uint32_t p = 0; p < population / 2; ++p)
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                const float plus = candidates[2 * p * n + i] - config.initialMean[i];
                const float minus = candidates[(2 * p + 1) * n + i] - config.initialMean[i];
                EXPECT_NEAR(plus, -minus, 1e-6f) << "pair " << p << " weight " << i;
                EXPECT_NE(plus, 0.0f);
            }
        }
        // With 7 candidates the seventh row must equal the initial mean exactly.
        if (population % 2 == 1)
        {
            const std::vector<float> last(candidates.end() - n, candidates.end());
            EXPECT_EQ(last, config.initialMean);
        }
    }
}

TEST(StrategyModes, TheFullModeDecomposesLikeEigensSolver)
{
    // Population 200 in 12 dimensions decomposes after every generation, so the saved B and D
    // belong to the saved C.
    const uint32_t n = 12;
    CmaEsConfig config = DefaultCmaEsConfig(n);
    config.populationSize = 200;
    CmaEs strategy(config);
    std::vector<float> candidates(static_cast<size_t>(200) * n);
    std::vector<float> fitnesses(200);
    for (int g = 0; g < 6; ++g)
    {
        strategy.Ask(candidates.data());
        for (uint32_t k = 0; k < 200; ++k)
        {
            // A rotated valley, so that C gathers off-diagonal terms.
            const float* x = &candidates[static_cast<size_t>(k) * n];
            // The fitness peaks along the line x0 + x1 = 1, a diagonal valley, so the learnt
            // covariance must link weights 0 and 1.
            fitnesses[k] = -(x[0] + x[1] - 1.0f) * (x[0] + x[1] - 1.0f) - 0.01f * x[2] * x[2];
        }
        strategy.Tell(fitnesses.data());
    }
    const double* covariance = nullptr;
    const double* eigenvectors = nullptr;
    const double* axisLengths = nullptr;
    // The blocks are found by name. All three are read as doubles, and each pointer stays null if
    // its block is missing.
    for (const StateBlock& block : strategy.State())
    {
        const auto* values = static_cast<const double*>(block.data);
        if (std::strcmp(block.name, "covariance") == 0)
            covariance = values;
        else if (std::strcmp(block.name, "eigenvectors") == 0)
            eigenvectors = values;
        else if (std::strcmp(block.name, "axis_lengths") == 0)
            axisLengths = values;
    }
    ASSERT_TRUE(covariance && eigenvectors && axisLengths);
    // The covariance is read as an n × n column-major matrix, Eigen's default layout.
    const Eigen::Map<const Eigen::MatrixXd> matrix(covariance, n, n);
    EXPECT_GT(std::abs(matrix(1, 0)), 1e-3); // the valley was learnt
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(matrix);
    for (uint32_t j = 0; j < n; ++j)
    {
        // The comparison is exact, so the strategy's axis lengths and eigenvectors (column j at i
        // + j * n) must match Eigen's self-adjoint solver in value and in order, which is
        // ascending eigenvalue order.
        EXPECT_EQ(axisLengths[j], std::sqrt(solver.eigenvalues()(j))) << j;
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(eigenvectors[i + j * n], solver.eigenvectors()(i, j)) << i << ", " << j;
        }
    }
}
