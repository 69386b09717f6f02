/*
 * Benchmarks NeuralNetwork::FeedForward against Reference, a plain loop over the same weight
 * layout, on a small network and a wide one. Each Fixture fills the weights and inputs from a
 * fixed seed. FeedForward runs only if its outputs match the loop bit for bit. Both benchmarks
 * report FLOP/s from FlopsPerCall.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "evolver/NeuralNetwork.h"

// FeedForward against a plain neuron-by-neuron loop of the same arithmetic, in the same run.
// Both report a FLOP rate: 2 flops per weight (a multiply and an add, the bias counted as one
// weight) plus one exponential per neuron.

namespace
{
struct Shape
{
    int32_t inputs;
    std::vector<int32_t> hidden;
    int32_t outputs;
};

const Shape kShapes[] = {
    {7, {10}, 2},      // the games' usual network
    {64, {64, 64}, 8}, // a wide one
};

struct Fixture
{
    explicit Fixture(const Shape& shape)
        : network(shape.inputs, shape.hidden, shape.outputs),
          inputs(static_cast<size_t>(shape.inputs)),
          scratch(2 * static_cast<size_t>(network.maxLayerWidth))
    {
        // Fixed seed, so every run times the same weights and inputs.
        std::mt19937 engine(7u);
        std::uniform_real_distribution<float> draw(-1.0f, 1.0f);
        for (uint32_t i = 0; i < network.weightCount; ++i)
        {
            network.weights[i] = draw(engine);
        }
        for (float& value : inputs)
        {
            value = draw(engine);
        }
    }

    // Each neuron counts once for its exponential, and each weight counts twice; for 7-[10]-2 the
    // neuron term is 10 + 2 = 12.
    double FlopsPerCall() const
    {
        double neurons = 0.0;
        for (uint32_t l = 0; l < network.layerCount; ++l)
        {
            neurons += network.layers[l].neuronCount;
        }
        return 2.0 * network.weightCount + neurons;
    }

    // The reference: one neuron at a time, bias first, then its inputs in order.
    const float* Reference()
    {
        const float* source = inputs.data();
        uint32_t width = static_cast<uint32_t>(network.inputCount);
        const uint32_t half = static_cast<uint32_t>(network.maxLayerWidth);
        for (uint32_t l = 0; l < network.layerCount; ++l)
        {
            const uint32_t n = network.layers[l].neuronCount;
            const float* weights = network.weights + network.layers[l].weightOffset;
            // Layers alternate between the two halves of scratch, and the parity puts the last
            // layer in the lower half that is returned; with two layers, layer 0 writes to the
            // upper half and layer 1 to the lower. Each half holds maxLayerWidth floats, so the
            // widest layer fits, and a layer never writes over its own source.
            float* out = ((network.layerCount - 1 - l) % 2 == 0) ? scratch.data() : scratch.data() + half;
            for (uint32_t j = 0; j < n; ++j)
            {
                float z = weights[j];
                for (uint32_t k = 0; k < width; ++k)
                {
                    // Weights are laid out with the biases first (weights[j]), then one row of n
                    // per input, so input k reaches neuron j at (k + 1) * n + j.
                    z += weights[(k + 1) * n + j] * source[k];
                }
                out[j] = 1.0f / (std::exp(z) + 1.0f);
            }
            source = out;
            width = n;
        }
        return scratch.data();
    }

    bool OutputsAgree()
    {
        const float* layered = network.FeedForward(inputs.data(), network.inputCount);
        const float* reference = Reference();
        // memcmp demands identical bits, so FeedForward must sum in the same order as Reference; a
        // reordered sum that is merely close would still fail.
        return std::memcmp(layered, reference, sizeof(float) * network.GetOutputCount()) == 0;
    }

    NeuralNetwork network;
    std::vector<float> inputs;
    std::vector<float> scratch;
};

void Report(benchmark::State& state, const Fixture& fixture)
{
    // kIsRate divides by elapsed time, giving flops per second over all iterations.
    state.counters["FLOP/s"] = benchmark::Counter(
        fixture.FlopsPerCall() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void FeedForward(benchmark::State& state, int shape)
{
    Fixture fixture(kShapes[shape]);
    if (!fixture.OutputsAgree())
    {
        state.SkipWithError("FeedForward differs from the reference loop");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.network.FeedForward(fixture.inputs.data(), fixture.network.inputCount));
        benchmark::ClobberMemory();
    }
    Report(state, fixture);
}

void ReferenceLoop(benchmark::State& state, int shape)
{
    Fixture fixture(kShapes[shape]);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.Reference());
        benchmark::ClobberMemory();
    }
    Report(state, fixture);
}
} // namespace

// The last argument indexes kShapes.
BENCHMARK_CAPTURE(FeedForward, 7_10_2, 0);
BENCHMARK_CAPTURE(ReferenceLoop, 7_10_2, 0);
BENCHMARK_CAPTURE(FeedForward, 64_64_64_8, 1);
BENCHMARK_CAPTURE(ReferenceLoop, 64_64_64_8, 1);
