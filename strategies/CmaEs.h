#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Eigenvalues>

#include "strategies/Strategy.h"

// The construction record of CmaEs. Start from DefaultCmaEsConfig().
struct CmaEsConfig
{
    uint32_t dimension = 0;          // weights, 1 to 100,000,000
    uint32_t populationSize = 0;     // lambda, candidates per Ask, 4 to 1,000,000
    uint32_t seed = 1;               // engine seed; any value
    double initialSigma = 0.5;       // step size of the first Ask, above 0 to 1e6
    uint32_t fullCovarianceLimit = 2000; // dimensions up to this use the full covariance matrix;
                                         // above it the diagonal (separable) one; 0 to 10,000
                                         // (the full mode holds three n x n double matrices)
    std::vector<float> initialMean;  // empty: zeros; else dimension finite values
};

// Hansen's defaults: population 4 + floor(3 ln n), sigma 0.5, full covariance up to 2000
// weights, mean at zero.
CmaEsConfig DefaultCmaEsConfig(uint32_t dimension);

// The covariance matrix adaptation evolution strategy (Hansen's tutorial, 2016, with positive
// recombination weights only): candidates x_k = m + sigma B D z_k with z_k standard normal and
// C = B D^2 B^T; Tell moves m to the weighted mean of the best mu = lambda / 2, updates the
// evolution paths, C by the rank-one and rank-mu updates, and sigma by path length control.
//
// Two modes, fixed at construction by the dimension:
//   Full: C is n x n; its eigen-decomposition (the steps of Eigen's SelfAdjointEigenSolver,
//     in storage made at construction) is redone when more than 1 / (10 n (c1 + cmu))
//     generations have passed since the last, as in the tutorial.
//   Diagonal: the separable variant (Ros and Hansen, 2008): C is diagonal, c1 and cmu grow by
//     (n + 2) / 3, no decomposition. Memory and time per candidate are linear in n.
//
// Precision: the mean, the candidates and the sampling matrix B D are 32-bit floats, summed in a
// fixed order; sigma, the paths, C and its decomposition are doubles, for the stability of the
// decomposition and of small updates to large entries.
//
// Flat fitness: when the best and the ceil(0.7 lambda)-th fitness are equal, sigma grows by
// exp(0.2 + c_sigma / d_sigma), so a plateau is left instead of shrinking onto it. Sigma stays
// at most 1e6, and C's eigenvalues at least 1e-14 of its largest (by adding to its diagonal),
// so no run reaches infinity, zero or NaN.
class CmaEs : public Strategy
{
public:
    enum class Mode
    {
        Full,
        Diagonal,
    };

    // Throws std::invalid_argument naming the first bad setting and its range.
    explicit CmaEs(const CmaEsConfig& config);

    void Tell(const float* fitnesses) override;
    size_t MemoryBytes() const override;

    Mode CovarianceMode() const { return mode; }
    const char* ModeName() const { return mode == Mode::Full ? "full" : "diagonal"; }
    double Sigma() const { return sigma; }
    uint32_t ParentCount() const { return mu; }
    double EffectiveParents() const { return mueff; }

    // State blocks (doubles unless said; matrices column-major, n = Dimension()):
    //   "sigma" 1; "path_sigma" n; "path_c" n;
    //   "covariance" n x n (lower triangle used) in Full, n in Diagonal;
    //   "eigenvectors" n x n (B) in Full, 0 in Diagonal;
    //   "axis_lengths" n (D, the square roots of C's eigenvalues, or of its diagonal);
    //   "decomposed_at" uint32 1 (the generation of the last decomposition);
    //   then "mean" float32 n, "generation" uint32 1, "seed" uint32 1, "noise_scheme" uint32 1.

private:
    Mode mode;
    uint32_t mu;         // parents: lambda / 2
    double mueff;        // variance effective selection mass of the weights
    double cSigma;       // learning rate of the sigma path
    double dSigma;       // damping of sigma
    double cC;           // learning rate of the covariance path
    double c1;           // rank-one learning rate
    double cMu;          // rank-mu learning rate
    double chiN;         // E||N(0, I)||
    double decompositionGap; // generations between decompositions (Full)
    // rankWeights (common): w_r for rank r, zero beyond mu, summing to 1.

    // State.
    double sigma;
    std::vector<double> pathSigma;   // n
    std::vector<double> pathC;       // n
    std::vector<double> covariance;  // n x n or n
    std::vector<double> eigenvectors; // n x n or empty
    std::vector<double> axisLengths;  // n
    uint32_t decomposedAt = 0;

    // Derived and scratch.
    std::vector<float> sampling;    // Full: B D as floats, n x n; Diagonal: D as floats, n
    // noise (common): lambda x n, z of the last Ask.
    std::vector<float> steps;       // Full: lambda x n, y = B D z of the last Ask
    std::vector<double> meanStep;   // n: y_w
    std::vector<double> noiseStep;  // n: z_w
    std::vector<double> rankMuDiagonal; // n: Diagonal only, the diagonal of the rank-mu sum
    // The decomposition's storage (Full; empty in Diagonal): the matrix that becomes B, the
    // eigenvalues, and the tridiagonal form's subdiagonal, Householder factors and workspace.
    Eigen::MatrixXd decomposition; // n x n
    Eigen::VectorXd eigenvalues;   // n
    Eigen::VectorXd subdiagonal;   // n - 1
    Eigen::VectorXd householder;   // n - 1
    Eigen::VectorXd workspace;     // n

    // Construction: mu, the rank weights and mueff; the learning rates from them; the state and
    // scratch of the mode, at their starting values.
    void SetRankWeights();
    void SetLearningRates();
    void AllocateState();
    // Tell's steps, in order: y_w, z_w and (Diagonal) the rank-mu sum from the last weights; the
    // sigma path (returns its length); the covariance path (returns h_sigma, 0 when the sigma
    // path stalled); C by the rank-one and rank-mu updates.
    void WeighSteps(size_t begin, size_t end); // the weights in [begin, end)
    double UpdateSigmaPath();
    double UpdateCovariancePath(double pathLength);
    void UpdateCovariance(double hSigma);
    void Decompose();
    void BuildSampling();
    void Sample(uint32_t row, float* const* rows) override;
    std::string OwnStateFault() const override;
    void Rebuild() override { BuildSampling(); }
};
