#include "strategies/CmaEs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "strategies/ConfigCheck.h"
#include "strategies/NoiseDraws.h"

namespace
{
constexpr double kMaxSigma = 1e6;
// Eigenvalues are kept above the largest one times this, so the condition of C stays finite.
constexpr double kConditionLimit = 1e14;
// The QR iterations per eigenvalue that Eigen's solver allows.
constexpr Eigen::Index kMaxIterations = 30;
} // namespace

CmaEsConfig DefaultCmaEsConfig(uint32_t dimension)
{
    CmaEsConfig config;
    config.dimension = dimension;
    config.populationSize = DefaultPopulationSize(dimension);
    return config;
}

namespace
{
constexpr const char* kKind = "CMA-ES";

// A state value in a message, in as few digits as tell it apart.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

void CheckOwnSettings(const CmaEsConfig& config)
{
    CheckRange(kKind, "initial sigma", config.initialSigma, 0, kMaxSigma, Bound::Open);
    CheckRange(kKind, "full covariance limit", config.fullCovarianceLimit, 0, 10000);
}
} // namespace

CmaEs::CmaEs(const CmaEsConfig& config)
    : Strategy(kKind, CheckConfig(kKind, config, 4, CheckOwnSettings))
{
    mode = dimension <= config.fullCovarianceLimit ? Mode::Full : Mode::Diagonal;
    SetRankWeights();
    SetLearningRates();
    sigma = config.initialSigma;
    AllocateState();
    BuildSampling();

    RegisterFields({
        {"sigma", StateType::Float64, &sigma, 1},
        {"path_sigma", StateType::Float64, pathSigma.data(), pathSigma.size()},
        {"path_c", StateType::Float64, pathC.data(), pathC.size()},
        {"covariance", StateType::Float64, covariance.data(), covariance.size()},
        {"eigenvectors", StateType::Float64, eigenvectors.data(), eigenvectors.size()},
        {"axis_lengths", StateType::Float64, axisLengths.data(), axisLengths.size()},
        {"decomposed_at", StateType::UInt32, &decomposedAt, 1},
    });
}

void CmaEs::SetRankWeights()
{
    mu = populationSize / 2;
    double sum = 0.0;
    for (uint32_t r = 0; r < mu; ++r)
    {
        rankWeights[r] = std::log((populationSize + 1.0) / 2.0) - std::log(r + 1.0);
        sum += rankWeights[r];
    }
    double squares = 0.0;
    for (uint32_t r = 0; r < mu; ++r)
    {
        rankWeights[r] /= sum;
        squares += rankWeights[r] * rankWeights[r];
    }
    mueff = 1.0 / squares;
}

void CmaEs::SetLearningRates()
{
    const double nd = dimension;
    cSigma = (mueff + 2.0) / (nd + mueff + 5.0);
    dSigma = 1.0 + 2.0 * std::max(0.0, std::sqrt((mueff - 1.0) / (nd + 1.0)) - 1.0) + cSigma;
    cC = (4.0 + mueff / nd) / (nd + 4.0 + 2.0 * mueff / nd);
    c1 = 2.0 / ((nd + 1.3) * (nd + 1.3) + mueff);
    cMu = std::min(1.0 - c1, 2.0 * (mueff - 2.0 + 1.0 / mueff) / ((nd + 2.0) * (nd + 2.0) + mueff));
    if (mode == Mode::Diagonal)
    {
        // The separable variant learns n variances instead of n^2 / 2 entries: faster rates.
        c1 = std::min(1.0, c1 * (nd + 2.0) / 3.0);
        cMu = std::min(1.0 - c1, cMu * (nd + 2.0) / 3.0);
    }
    chiN = std::sqrt(nd) * (1.0 - 1.0 / (4.0 * nd) + 1.0 / (21.0 * nd * nd));
    decompositionGap = 1.0 / (10.0 * nd * (c1 + cMu));
}

void CmaEs::AllocateState()
{
    const uint32_t n = dimension;
    pathSigma.assign(n, 0.0);
    pathC.assign(n, 0.0);
    axisLengths.assign(n, 1.0);
    const size_t population = static_cast<size_t>(populationSize) * n;
    noiseRows = populationSize;
    noise.assign(population, 0.0f);
    meanStep.assign(n, 0.0);
    noiseStep.assign(n, 0.0);
    if (mode == Mode::Full)
    {
        const size_t square = static_cast<size_t>(n) * n;
        covariance.assign(square, 0.0);
        eigenvectors.assign(square, 0.0);
        for (uint32_t i = 0; i < n; ++i)
        {
            covariance[i + static_cast<size_t>(i) * n] = 1.0;
            eigenvectors[i + static_cast<size_t>(i) * n] = 1.0;
        }
        sampling.assign(square, 0.0f);
        steps.assign(population, 0.0f);
        decomposition.setZero(n, n);
        eigenvalues.setZero(n);
        subdiagonal.setZero(n - 1);
        householder.setZero(n - 1);
        workspace.setZero(n);
    }
    else
    {
        covariance.assign(n, 1.0);
        sampling.assign(n, 0.0f);
        rankMuDiagonal.assign(n, 0.0);
    }
}

void CmaEs::Sample(uint32_t row, float* const* rows)
{
    const uint32_t n = dimension;
    const float step = static_cast<float>(sigma);
    const float* z = NoiseRow(row);
    float* x = rows[row];
    if (mode == Mode::Full)
    {
        // y = (B D) z, a column at a time, so the inner loop has no sum to reorder.
        float* y = steps.data() + static_cast<size_t>(row) * n;
        std::fill(y, y + n, 0.0f);
        for (uint32_t j = 0; j < n; ++j)
        {
            const float* column = sampling.data() + static_cast<size_t>(j) * n;
            const float zj = z[j];
            for (uint32_t i = 0; i < n; ++i)
            {
                y[i] += column[i] * zj;
            }
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            x[i] = mean[i] + step * y[i];
        }
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            x[i] = mean[i] + step * (sampling[i] * z[i]);
        }
    }
}

void CmaEs::Tell(const float* fitnesses)
{
    RankFitnesses(fitnesses);
    const uint32_t flatRank =
        static_cast<uint32_t>(std::ceil(0.7 * static_cast<double>(populationSize))) - 1;
    const bool flat = fitnesses[order[0]] == fitnesses[order[flatRank]];

    ForChunks(dimension, kWeightChunk, populationSize, [this](size_t begin, size_t end) {
        WeighSteps(begin, end);
        for (size_t i = begin; i < end; ++i)
        {
            mean[i] = mean[i] + static_cast<float>(sigma * meanStep[i]);
        }
    });
    const double pathLength = UpdateSigmaPath();
    const double hSigma = UpdateCovariancePath(pathLength);
    UpdateCovariance(hSigma);

    sigma *= std::exp(std::min(1.0, (cSigma / dSigma) * (pathLength / chiN - 1.0)));
    if (flat)
        sigma *= std::exp(0.2 + cSigma / dSigma);
    sigma = std::min(sigma, kMaxSigma);

    Told();
    if (mode == Mode::Full)
    {
        if (static_cast<double>(generation - decomposedAt) > decompositionGap)
        {
            Decompose();
            decomposedAt = generation;
        }
    }
    else
    {
        for (uint32_t i = 0; i < dimension; ++i)
        {
            axisLengths[i] = std::sqrt(covariance[i]);
        }
    }
    BuildSampling();
}

void CmaEs::WeighSteps(size_t begin, size_t end)
{
    // The full mode adds its rank-mu terms straight into C in UpdateCovariance. Each sum runs
    // over the candidates in index order.
    const uint32_t n = dimension;
    std::fill(meanStep.begin() + begin, meanStep.begin() + end, 0.0);
    std::fill(noiseStep.begin() + begin, noiseStep.begin() + end, 0.0);
    if (mode == Mode::Diagonal)
        std::fill(rankMuDiagonal.begin() + begin, rankMuDiagonal.begin() + end, 0.0);
    for (uint32_t k = 0; k < populationSize; ++k)
    {
        const double w = weights[k];
        if (w == 0.0)
            continue;
        const float* z = NoiseRow(k);
        if (mode == Mode::Full)
        {
            const float* y = steps.data() + static_cast<size_t>(k) * n;
            for (size_t i = begin; i < end; ++i)
            {
                meanStep[i] += w * y[i];
                noiseStep[i] += w * z[i];
            }
        }
        else
        {
            for (size_t i = begin; i < end; ++i)
            {
                const double y = sampling[i] * z[i]; // the float product Ask used
                meanStep[i] += w * y;
                noiseStep[i] += w * z[i];
                rankMuDiagonal[i] += w * y * y;
            }
        }
    }
}

double CmaEs::UpdateSigmaPath()
{
    // C^(-1/2) y_w = B z_w; in the diagonal mode B is the identity.
    const uint32_t n = dimension;
    const double sigmaRate = std::sqrt(cSigma * (2.0 - cSigma) * mueff);
    ForChunks(n, kWeightChunk, mode == Mode::Full ? n : 1, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
        {
            double bz = noiseStep[i];
            if (mode == Mode::Full)
            {
                bz = 0.0;
                for (uint32_t j = 0; j < n; ++j)
                {
                    bz += eigenvectors[i + static_cast<size_t>(j) * n] * noiseStep[j];
                }
            }
            pathSigma[i] = (1.0 - cSigma) * pathSigma[i] + sigmaRate * bz;
        }
    });
    // One sum over every weight, in index order on the calling thread.
    double pathLength = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        pathLength += pathSigma[i] * pathSigma[i];
    }
    return std::sqrt(pathLength);
}

double CmaEs::UpdateCovariancePath(double pathLength)
{
    const uint32_t n = dimension;
    const double correction =
        std::sqrt(1.0 - std::pow(1.0 - cSigma, 2.0 * (static_cast<double>(generation) + 1.0)));
    const bool stalled = pathLength / correction >= (1.4 + 2.0 / (n + 1.0)) * chiN;
    const double hSigma = stalled ? 0.0 : 1.0;
    const double cRate = hSigma * std::sqrt(cC * (2.0 - cC) * mueff);
    for (uint32_t i = 0; i < n; ++i)
    {
        pathC[i] = (1.0 - cC) * pathC[i] + cRate * meanStep[i];
    }
    return hSigma;
}

void CmaEs::UpdateCovariance(double hSigma)
{
    const uint32_t n = dimension;
    // Every weight is positive and they sum to 1, so the old C keeps 1 - c1 - cmu.
    const double keep = 1.0 - c1 - cMu + (1.0 - hSigma) * c1 * cC * (2.0 - cC);
    if (mode == Mode::Diagonal)
    {
        ForChunks(n, kWeightChunk, 1, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
            {
                covariance[i] = keep * covariance[i] + c1 * pathC[i] * pathC[i] + cMu * rankMuDiagonal[i];
            }
        });
        return;
    }
    // A column at a time (lower triangle only): the rank-one term, then the rank-mu terms one
    // candidate at a time in index order.
    ForChunks(n, 1, static_cast<size_t>(mu) * n, [&](size_t j, size_t) {
        double* column = covariance.data() + j * n;
        for (size_t i = j; i < n; ++i)
        {
            column[i] = keep * column[i] + c1 * pathC[i] * pathC[j];
        }
        for (uint32_t k = 0; k < populationSize; ++k)
        {
            if (weights[k] == 0.0)
                continue;
            const float* y = steps.data() + static_cast<size_t>(k) * n;
            const double a = cMu * weights[k] * y[j];
            for (size_t i = j; i < n; ++i)
            {
                column[i] += a * y[i];
            }
        }
    });
}

void CmaEs::Decompose()
{
    // Eigen's SelfAdjointEigenSolver::compute, step by step, in storage sized at construction:
    // the solver itself allocates a workspace on every call. The steps and their order are the
    // solver's, so the result is the same to the bit.
    const uint32_t n = dimension;
    if (n == 1)
    {
        eigenvalues(0) = covariance[0];
        decomposition(0, 0) = 1.0;
    }
    else
    {
        double scale = 0.0; // the lower triangle maps into [-1, 1], against over- and underflow
        for (uint32_t j = 0; j < n; ++j)
        {
            for (uint32_t i = j; i < n; ++i)
            {
                decomposition(i, j) = covariance[i + static_cast<size_t>(j) * n];
                scale = std::max(scale, std::abs(decomposition(i, j)));
            }
        }
        if (scale == 0.0)
            scale = 1.0;
        for (uint32_t j = 0; j < n; ++j)
        {
            for (uint32_t i = j; i < n; ++i)
            {
                decomposition(i, j) /= scale;
            }
        }
        Eigen::internal::tridiagonalization_inplace(decomposition, householder);
        eigenvalues = decomposition.diagonal();
        subdiagonal = decomposition.diagonal<-1>();
        Eigen::HouseholderSequence<Eigen::MatrixXd, Eigen::VectorXd>(decomposition, householder)
            .setLength(n - 1)
            .setShift(1)
            .evalTo(decomposition, workspace);
        const Eigen::ComputationInfo info = Eigen::internal::computeFromTridiagonal_impl(
            eigenvalues, subdiagonal, kMaxIterations, true, decomposition);
        if (info != Eigen::Success)
        {
            // Keep sampling with the last good decomposition.
            return;
        }
        eigenvalues *= scale;
    }
    const Eigen::VectorXd& values = eigenvalues; // ascending
    const Eigen::MatrixXd& vectors = decomposition;
    const double largest = std::max(values(n - 1), 1e-300);
    const double floor = largest / kConditionLimit;
    // Lifting every eigenvalue by the same amount is adding it to C's diagonal: C stays what
    // its decomposition says.
    const double lift = values(0) < floor ? floor - values(0) : 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (lift > 0.0)
            covariance[i + static_cast<size_t>(i) * n] += lift;
        axisLengths[i] = std::sqrt(values(i) + lift);
        for (uint32_t r = 0; r < n; ++r)
        {
            eigenvectors[r + static_cast<size_t>(i) * n] = vectors(r, i);
        }
    }
}

void CmaEs::BuildSampling()
{
    const uint32_t n = dimension;
    if (mode == Mode::Full)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            for (uint32_t i = 0; i < n; ++i)
            {
                const size_t at = i + static_cast<size_t>(j) * n;
                sampling[at] = static_cast<float>(eigenvectors[at] * axisLengths[j]);
            }
        }
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            sampling[i] = static_cast<float>(axisLengths[i]);
        }
    }
}

std::string CmaEs::OwnStateFault() const
{
    if (!(sigma > 0.0 && sigma <= kMaxSigma))
        return "block 'sigma' is out of range: above 0 to 1000000";
    const uint32_t n = dimension;
    const bool full = mode == Mode::Full;
    auto at = [n](uint32_t i, uint32_t j) { return i + static_cast<size_t>(j) * n; };
    auto variance = [&](uint32_t i) { return covariance[full ? at(i, i) : i]; };
    double trace = 0.0;
    double longestAxis = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!(variance(i) > 0.0))
            return "block 'covariance' has a diagonal value that is not positive at " + std::to_string(i);
        if (!(axisLengths[i] > 0.0))
            return "block 'axis_lengths' has a value that is not positive at " + std::to_string(i);
        trace += variance(i);
        longestAxis = std::max(longestAxis, axisLengths[i]);
    }
    if (decomposedAt > generation)
        return "block 'decomposed_at' is later than block 'generation'";

    // What the updates themselves can reach, with a little room for rounding. Every term added
    // to C is a positive multiple of y y^T or of p_c p_c^T, and the lift only adds to the
    // diagonal, so C stays positive semi-definite (|C_ij| <= sqrt(C_ii C_jj)) and its diagonal
    // holds at least c1 p_c,i^2. The sigma path starts at zero and adds
    // sqrt(c_s (2 - c_s) mueff) B z_w, where each z_w,i is a mean of draws and B is orthonormal.
    constexpr double kRounding = 1.0 + 1e-6;
    const double noiseNorm = kLargestNormalDraw * (full ? std::sqrt(static_cast<double>(n)) : 1.0);
    const double sigmaPathLimit = std::sqrt(cSigma * (2.0 - cSigma) * mueff) / cSigma * noiseNorm * kRounding;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!(std::fabs(pathSigma[i]) <= sigmaPathLimit))
            return "block 'path_sigma' holds " + Number(pathSigma[i]) + " at " + std::to_string(i) +
                   ", beyond what the path can reach";
        if (!(c1 * pathC[i] * pathC[i] <= variance(i) * kRounding))
            return "block 'path_c' holds " + Number(pathC[i]) + " at " + std::to_string(i) +
                   ", more than block 'covariance' allows";
    }
    if (full)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            for (uint32_t i = j + 1; i < n; ++i)
            {
                if (!(std::fabs(covariance[at(i, j)]) <= std::sqrt(variance(i) * variance(j)) * kRounding))
                    return "block 'covariance' holds " + Number(covariance[at(i, j)]) + " at (" +
                           std::to_string(i) + ", " + std::to_string(j) +
                           "), more than its diagonal allows";
            }
            for (uint32_t i = 0; i < n; ++i)
            {
                if (!(std::fabs(eigenvectors[at(i, j)]) <= kRounding))
                    return "block 'eigenvectors' holds " + Number(eigenvectors[at(i, j)]) + " at (" +
                           std::to_string(i) + ", " + std::to_string(j) + "), not a unit vector's entry";
            }
        }
    }
    // The candidates are floats: a step of sigma times the longest axis (now, or after the next
    // decomposition, at most the square root of C's trace) times the longest draw must be one.
    const double reach = sigma * std::max(longestAxis, std::sqrt(trace)) * noiseNorm;
    if (!(reach <= std::numeric_limits<float>::max()))
        return "blocks 'sigma', 'covariance' and 'axis_lengths' give steps beyond the range of a float";
    return {};
}

size_t CmaEs::MemoryBytes() const
{
    const size_t doubles = pathSigma.size() + pathC.size() + covariance.size() +
                           eigenvectors.size() + axisLengths.size() + meanStep.size() +
                           noiseStep.size() + rankMuDiagonal.size() +
                           static_cast<size_t>(decomposition.size() + eigenvalues.size() +
                                               subdiagonal.size() + householder.size() +
                                               workspace.size());
    const size_t floats = sampling.size() + steps.size();
    return CommonBytes() + doubles * sizeof(double) + floats * sizeof(float) + sizeof(*this);
}
