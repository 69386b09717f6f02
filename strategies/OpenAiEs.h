#pragma once

#include <cstdint>
#include <vector>

#include "strategies/Strategy.h"

// The construction record of OpenAiEs. Start from DefaultOpenAiEsConfig().
struct OpenAiEsConfig
{
    uint32_t dimension = 0;       // weights, 1 to 100,000,000
    uint32_t populationSize = 0;  // candidates per Ask, 2 to 1,000,000 (odd: see OpenAiEs)
    uint32_t seed = 1;            // engine seed; any value
    float sigma = 0.02f;          // the fixed noise deviation, above 0 to 1000
    float learningRate = 0.01f;   // Adam's step size, above 0 to 10
    float weightDecay = 0.005f;   // L2 pull of the mean towards zero, 0 (off) to 1
    float adamBeta1 = 0.9f;       // first-moment decay, 0 to below 1
    float adamBeta2 = 0.999f;     // second-moment decay, 0 to below 1
    float adamEpsilon = 1e-8f;    // added to Adam's denominator, above 0 to 1
    std::vector<float> initialMean; // empty: zeros; else dimension finite values
};

// Salimans et al. (2017): sigma 0.02, Adam at 0.01 with betas 0.9 / 0.999, L2 coefficient
// 0.005; population 4 + floor(3 ln n) rounded up to even, mean at zero.
OpenAiEsConfig DefaultOpenAiEsConfig(uint32_t dimension);

// The OpenAI evolution strategy (Salimans, Ho, Chen, Sidor and Sutskever, 2017): mirrored
// candidates m + sigma e and m - sigma e (rows 2p and 2p + 1 share e_p), fitnesses shaped to
// centred ranks in [-0.5, 0.5], the gradient estimate
//   g = sum_p (u_2p - u_2p+1) e_p / (2 P sigma)  over the P pairs,
// and Adam ascending g - weightDecay x m. Sigma does not adapt.
//
// Odd population: the last candidate is the mean itself. It is ranked with the others (so it
// shapes their ranks) but carries no noise, so it adds nothing to the gradient; the caller gets
// the centre's fitness for free.
//
// Equal fitnesses (every candidate ties): every centred rank is 0 and the gradient is zero; the
// mean then moves only by Adam's remaining momentum and the weight decay, and stands still
// when both are zero. A run started from a random mean can stall there (no candidate does
// anything different); starting from the best of a random population avoids it.
//
// All arithmetic is in 32-bit floats in a fixed order; Adam's bias corrections are computed
// in doubles from the generation count, so a resumed run needs no running products.
class OpenAiEs : public Strategy
{
public:
    // Throws std::invalid_argument naming the first bad setting and its range.
    explicit OpenAiEs(const OpenAiEsConfig& config);

    void Tell(const float* fitnesses) override;
    size_t MemoryBytes() const override;

    float Sigma() const { return sigma; }

    // State blocks: "adam_m" float32 n, "adam_v" float32 n (each value >= 0), then "mean"
    // float32 n, "generation" uint32 1, "seed" uint32 1, "noise_scheme" uint32 1.

private:
    float sigma;
    float learningRate;
    float weightDecay;
    float beta1;
    float beta2;
    float epsilon;
    uint32_t pairs; // populationSize / 2

    // State.
    std::vector<float> adamM; // n
    std::vector<float> adamV; // n

    // Scratch, beside the common: noise holds pairs x n, e_p of the last Ask; rankWeights the
    // centred rank of rank r; weights the last Tell's shaped fitness per candidate.
    std::vector<float> gradient;   // n

    void Sample(uint32_t row, float* const* rows) override;
    void SampleRest(float* const* rows) override;
    std::string OwnStateFault() const override;
};
