#pragma once

#include <cstdint>
#include <vector>

#include "strategies/Strategy.h"

// The construction record of Snes. Start from DefaultSnesConfig().
struct SnesConfig
{
    uint32_t dimension = 0;       // weights, 1 to 100,000,000
    uint32_t populationSize = 0;  // candidates per Ask, 2 to 1,000,000
    uint32_t seed = 1;            // engine seed; any value
    float initialSigma = 1.0f;    // every weight's first deviation, above 0 to 1e6
    float meanLearningRate = 1.0f;  // eta_mu, above 0 to 10
    float sigmaLearningRate = 0.0f; // eta_sigma, above 0 to 10 (the default sets it)
    std::vector<float> initialMean; // empty: zeros; else dimension finite values
};

// Schaul, Glasmachers and Schmidhuber (2011): population 4 + floor(3 ln n), sigma 1,
// eta_mu 1, eta_sigma (3 + ln n) / (5 sqrt n), mean at zero.
SnesConfig DefaultSnesConfig(uint32_t dimension);

// Separable natural evolution strategy: candidates m + sigma (per weight) x s_k with s_k
// standard normal; the fitnesses are shaped to the rank utilities
//   u_r = max(0, ln(lambda / 2 + 1) - ln(r + 1)) / (their sum) - 1 / lambda  (r = 0 the best),
// and the natural gradient moves m by eta_mu sigma sum u s and multiplies each sigma by
// exp(eta_sigma / 2 sum u (s^2 - 1)). Each sigma is kept within [1e-30, 1e6] so a long
// plateau or blow-up cannot reach 0 or infinity.
//
// Equal fitnesses share their utilities; when every candidate ties, the utilities sum to zero,
// so the mean and sigmas stay (up to the rounding of that zero).
//
// All arithmetic that reaches a candidate is in 32-bit floats in a fixed order.
class Snes : public Strategy
{
public:
    // Throws std::invalid_argument naming the first bad setting and its range.
    explicit Snes(const SnesConfig& config);

    void Tell(const float* fitnesses) override;
    size_t MemoryBytes() const override;

    const float* Sigmas() const { return sigmas.data(); }

    // State blocks: "sigmas" float32 n (each above 0), then "mean" float32 n, "generation"
    // uint32 1, "seed" uint32 1, "noise_scheme" uint32 1.

private:
    float meanRate;
    float sigmaRate;

    // State.
    std::vector<float> sigmas; // n

    // Scratch, beside the common: noise holds populationSize x n, s_k of the last Ask;
    // rankWeights the utility u_r of rank r; weights the last Tell's utility per candidate.
    std::vector<float> meanGradient;  // n
    std::vector<float> sigmaGradient; // n

    void Sample(uint32_t row, float* const* rows) override;
    std::string OwnStateFault() const override;
};
