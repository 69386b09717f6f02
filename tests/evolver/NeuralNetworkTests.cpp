/*
 * Tests the NeuralNetwork weight layout, FeedForward, TraceLayers, construction checks, copying
 * and Release by comparing them against a plain neuron-by-neuron reference loop that reads the
 * documented weight layout. Each layer of n neurons fed by p values takes a block of (p + 1) * n
 * weights: n biases first, then one row of n weights per input. Most checks compare with memcmp,
 * so FeedForward must match the reference loop bit for bit, not just approximately. Weights and
 * inputs come from seeded mt19937 engines, so every run draws the same values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "evolver/NeuralNetwork.h"

namespace
{
// Describes a network shape as the constructor takes it; an empty hidden list means the outputs
// are computed straight from the inputs.
struct Topology
{
    int32_t inputs;
    std::vector<int32_t> hidden;
    int32_t outputs;
};

// Neuron by neuron, reading each weight at the index the layout documents.
std::vector<float> ReferenceOutputs(const Topology& topology, const float* weights,
                                    std::vector<float> x)
{
    // Every listed width is one layer that computes, so the output layer is appended here; the
    // inputs only set the first p.
    std::vector<int32_t> widths = topology.hidden;
    widths.push_back(topology.outputs);
    size_t offset = 0;
    size_t p = static_cast<size_t>(topology.inputs);
    for (int32_t width : widths)
    {
        const size_t n = static_cast<size_t>(width);
        std::vector<float> y(n);
        for (size_t j = 0; j < n; ++j)
        {
            // In the block starting at offset, bias j sits at offset + j and the weight from input
            // k to neuron j sits at offset + (k + 1) * n + j. For 4 inputs and 8 hidden neurons,
            // input 2 to hidden 5 is 0 + 3 * 8 + 5 = 29.
            float z = weights[offset + j];
            for (size_t k = 0; k < p; ++k)
            {
                z += weights[offset + (k + 1) * n + j] * x[k];
            }
            // This is the logistic of minus the sum, 1 / (e^z + 1), not of plus the sum.
            // FeedForward has to use the same form for the memcmp comparisons to pass.
            y[j] = 1.0f / (std::exp(z) + 1.0f);
        }
        // For the 4, {8}, 2 shape this moves the offset from 0 to 40, then adds 9 * 2 = 18, for a
        // total of 58 weights.
        offset += (p + 1) * n;
        p = n;
        // x is taken by value, so replacing it with this layer's outputs leaves the caller's
        // inputs untouched.
        x = y;
    }
    return x;
}

void FillRandom(NeuralNetwork& network, uint32_t seed)
{
    // The same seed always gives the same weights, so a failing topology can be reproduced.
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> draw(-2.0f, 2.0f);
    for (uint32_t i = 0; i < network.weightCount; ++i)
    {
        network.weights[i] = draw(engine);
    }
}

std::vector<float> RandomInputs(int32_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> draw(-1.5f, 1.5f);
    std::vector<float> inputs(static_cast<size_t>(count));
    for (float& value : inputs)
    {
        value = draw(engine);
    }
    return inputs;
}

// Returns what() of a std::runtime_error thrown by the constructor, or "no error" if construction
// succeeds. Any other exception type still escapes to the test.
std::string ConstructionError(const Topology& topology)
{
    try
    {
        NeuralNetwork network(topology.inputs, topology.hidden, topology.outputs);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}
} // namespace

TEST(NeuralNetworkLayout, WorkedExampleHasTheDocumentedTable)
{
    NeuralNetwork network(4, {8}, 2);
    ASSERT_TRUE(network.ownsData);
    EXPECT_EQ(network.layerCount, 2u);
    EXPECT_EQ(network.layers[0].weightOffset, 0u);
    EXPECT_EQ(network.layers[0].neuronCount, 8u);
    // Layer 1 starts after layer 0's (4 + 1) * 8 = 40 weights; adding its own (8 + 1) * 2 = 18
    // gives the weightCount of 58.
    EXPECT_EQ(network.layers[1].weightOffset, 40u);
    EXPECT_EQ(network.layers[1].neuronCount, 2u);
    EXPECT_EQ(network.weightCount, 58u);
    EXPECT_EQ(network.inputCount, 4);
    EXPECT_EQ(network.maxLayerWidth, 8);
    EXPECT_EQ(network.GetOutputCount(), 2u);
}

TEST(NeuralNetworkLayout, WorkedExampleIndicesReachTheDocumentedConnections)
{
    NeuralNetwork network(4, {8}, 2);
    std::fill(network.weights, network.weights + network.weightCount, 0.0f);
    const float ln3 = std::log(3.0f);
    // Layer 0 has n = 8, so index 29 is row 3 (input 2), column 5.
    network.weights[29] = 1.0f;  // input 2 -> hidden 5
    // Layer 1 starts at 40 with n = 2, so 52 - 40 = 12 = 6 * 2 + 0: row 6 is hidden 5, column 0 is
    // output 0.
    network.weights[52] = 4.0f;  // hidden 5 -> output 0 (row 6 of the output layer)
    network.weights[41] = ln3;   // bias of output 1
    // 56 - 40 = 16 = 8 * 2 + 0: row 8 is hidden 7.
    network.weights[56] = 2.0f;  // hidden 7 -> output 0

    const float inputs[4] = {0.0f, 0.0f, ln3, 0.0f};
    network.FeedForward(inputs, 4);

    // Hidden 5 sees e^(ln 3) = 3 -> 0.25; hidden 7 sees nothing -> 0.5.
    const float expectedOutput0 = 1.0f / (std::exp(4.0f * 0.25f + 2.0f * 0.5f) + 1.0f);
    EXPECT_FLOAT_EQ(network.activations[0], expectedOutput0);
    // Output 1 has only its bias ln 3 and zero weights, so its sum is ln 3 and its value is 1 / (3
    // + 1).
    EXPECT_FLOAT_EQ(network.activations[1], 0.25f);
}

TEST(NeuralNetworkFeedForward, MatchesANeuronByNeuronLoopBitForBit)
{
    const std::vector<Topology> topologies = {
        {3, {}, 2},         // one layer: outputs straight from the inputs
        {4, {8}, 2},        // two layers
        {7, {10}, 2},       // the usual game shape
        {5, {6, 3}, 4},     // three layers, a hidden layer narrower than the outputs
        {2, {1}, 3},        // hidden width below the output count
        {64, {64, 64}, 8},  // wide
        {6, {9, 4, 7}, 1},  // four layers
        {5, {16, 13}, 12},  // every quarter of the narrow path's two vectors
        {20, {12}, 5},      // more inputs than the narrow path has lanes
        {4, {4}, 16},       // outputs filling both vectors exactly
        {3, {17}, 2},       // one neuron past the narrow path
    };
    uint32_t seed = 1;
    for (const Topology& topology : topologies)
    {
        // The trace key is inputs * 1000 + outputs, for example 7002 for the 7, {10}, 2 shape.
        SCOPED_TRACE(topology.inputs * 1000 + topology.outputs);
        NeuralNetwork network(topology.inputs, topology.hidden, topology.outputs);
        FillRandom(network, seed++);
        for (int round = 0; round < 3; ++round)
        {
            const std::vector<float> inputs = RandomInputs(topology.inputs, seed++);
            const float* result = network.FeedForward(inputs.data(), topology.inputs);
            // FeedForward returns the start of activations, so the outputs are expected at
            // activations[0] onward.
            EXPECT_EQ(result, network.activations);
            const std::vector<float> expected = ReferenceOutputs(topology, network.weights, inputs);
            ASSERT_EQ(std::memcmp(network.activations, expected.data(),
                                  sizeof(float) * expected.size()),
                      0);
        }
    }
}

// Every layer of the trace is what that layer alone makes of the traced layer before it, and the
// trace ends with FeedForward's own outputs; the network itself is left as it was.
TEST(NeuralNetworkTraceLayers, GivesEveryLayerOfFeedForwardBitForBit)
{
    const std::vector<Topology> topologies = {
        {3, {}, 2}, {7, {10}, 2}, {5, {6, 3}, 4}, {2, {1}, 3}, {64, {64, 64}, 8}, {6, {9, 4, 7}, 1},
    };
    uint32_t seed = 50;
    for (const Topology& topology : topologies)
    {
        SCOPED_TRACE(topology.inputs * 1000 + topology.outputs);
        NeuralNetwork network(topology.inputs, topology.hidden, topology.outputs);
        FillRandom(network, seed++);
        const std::vector<float> inputs = RandomInputs(topology.inputs, seed++);
        // This runs FeedForward on unrelated inputs so the work buffer holds values that a stray
        // write by TraceLayers would change.
        network.FeedForward(RandomInputs(topology.inputs, seed++).data(), topology.inputs);
        const size_t half = static_cast<size_t>(network.maxLayerWidth);
        // The work buffer is 2 * maxLayerWidth floats; the whole buffer is snapshotted, not just
        // the outputs.
        const std::vector<float> buffer(network.activations, network.activations + 2 * half);

        size_t neurons = 0;
        for (uint32_t l = 0; l < network.layerCount; ++l)
            neurons += network.layers[l].neuronCount;
        // The trace holds every layer's outputs one after another, so it has one float per neuron
        // across all layers.
        std::vector<float> trace(neurons);
        network.TraceLayers(inputs.data(), topology.inputs, trace.data());
        ASSERT_EQ(std::memcmp(network.activations, buffer.data(), sizeof(float) * buffer.size()), 0)
            << "the trace wrote into the network";

        std::vector<float> source = inputs;
        size_t first = 0;
        for (uint32_t l = 0; l < network.layerCount; ++l)
        {
            const Layer& layer = network.layers[l];
            // Each layer is checked on its own as a one-layer network fed by the previous expected
            // layer, so a mismatch is reported at the layer where it starts.
            const Topology alone{static_cast<int32_t>(source.size()), {}, static_cast<int32_t>(layer.neuronCount)};
            const std::vector<float> expected = ReferenceOutputs(alone, network.weights + layer.weightOffset, source);
            ASSERT_EQ(std::memcmp(trace.data() + first, expected.data(), sizeof(float) * expected.size()), 0)
                << "layer " << l;
            source = expected;
            first += layer.neuronCount;
        }
        // This runs FeedForward on the same inputs as the trace, so its outputs must equal the
        // trace's last outputs-sized slice.
        network.FeedForward(inputs.data(), topology.inputs);
        EXPECT_EQ(std::memcmp(network.activations, trace.data() + neurons - topology.outputs,
                              sizeof(float) * static_cast<size_t>(topology.outputs)),
                  0);
    }
}

// Sums of 88 and beyond, infinities and NaN take the library's own branch; FeedForward must
// still give what the plain loop gives, on narrow and wide networks and in every layer.
TEST(NeuralNetworkFeedForward, MatchesTheLoopWhereTheLibraryTreatsArgumentsApart)
{
    const std::vector<Topology> topologies = {{7, {10}, 2}, {3, {}, 5}, {5, {16, 13}, 12}, {64, {64, 64}, 8}};
    const float extremes[] = {0.0f, 95.0f, -95.0f, 88.0f, -104.0f, 1e30f, INFINITY, -INFINITY, NAN};
    uint32_t seed = 200;
    for (const Topology& topology : topologies)
    {
        for (const float extreme : extremes)
        {
            SCOPED_TRACE(std::to_string(topology.inputs) + " inputs, input 0 = " + std::to_string(extreme));
            NeuralNetwork network(topology.inputs, topology.hidden, topology.outputs);
            FillRandom(network, seed++);
            // Large weights push ordinary sums past 88 in some neurons of every layer.
            for (uint32_t i = 0; i < network.weightCount; i += 3)
            {
                // Every third weight, biases included, is multiplied by 40.
                network.weights[i] *= 40.0f;
            }
            std::vector<float> inputs = RandomInputs(topology.inputs, seed++);
            // Only input 0 is extreme. Infinities and NaN then spread through every neuron that
            // reads it with a nonzero weight.
            inputs[0] = extreme;
            network.FeedForward(inputs.data(), topology.inputs);
            const std::vector<float> expected = ReferenceOutputs(topology, network.weights, inputs);
            ASSERT_EQ(std::memcmp(network.activations, expected.data(), sizeof(float) * expected.size()), 0);
        }
    }
}

TEST(NeuralNetworkFeedForward, IsTheLogisticOfMinusTheSum)
{
    NeuralNetwork network(1, {}, 1);
    network.weights[0] = 0.0f; // bias
    network.weights[1] = 1.0f;
    const float input = std::log(3.0f);
    network.FeedForward(&input, 1);
    // With a bias of 0 and a weight of 1 the sum is ln 3, so the output is 1 / (e^(ln 3) + 1) =
    // 0.25. The logistic of plus the sum would give 0.75.
    EXPECT_FLOAT_EQ(network.activations[0], 0.25f); // 1 / (3 + 1), not 0.75
}

TEST(NeuralNetworkFeedForward, AllZeroWeightsGiveExactlyOneHalf)
{
    for (const Topology& topology : std::vector<Topology>{{3, {}, 2}, {2, {5}, 3}, {4, {2, 6}, 2}})
    {
        NeuralNetwork network(topology.inputs, topology.hidden, topology.outputs);
        // With zero weights every sum is exactly 0 for finite inputs, so each layer gives 1 / (1 +
        // 1) = 0.5 exactly. The next layer then sees zeros again, whatever the inputs are.
        std::fill(network.weights, network.weights + network.weightCount, 0.0f);
        const std::vector<float> inputs = RandomInputs(topology.inputs, 9);
        network.FeedForward(inputs.data(), topology.inputs);
        for (int32_t j = 0; j < topology.outputs; ++j)
        {
            EXPECT_EQ(network.activations[j], 0.5f);
        }
    }
}

TEST(NeuralNetworkConstruction, WidestLayerExcludesTheInputs)
{
    // The 50 inputs are wider than any layer, but maxLayerWidth counts only layers that compute,
    // so it is 5.
    EXPECT_EQ(NeuralNetwork(50, {2}, 5).maxLayerWidth, 5);
    EXPECT_EQ(NeuralNetwork(3, {7, 2}, 1).maxLayerWidth, 7);
    EXPECT_EQ(NeuralNetwork(100, {}, 3).maxLayerWidth, 3);
}

TEST(NeuralNetworkConstruction, RejectsNonPositiveCounts)
{
    const std::vector<Topology> rejected = {
        {0, {4}, 2}, {-3, {}, 2}, {2, {4}, 0}, {2, {4}, -1},
        {2, {0}, 1}, {2, {-1}, 1}, {2, {3, 0}, 1}, {2, {3, 4, -2}, 1}, {0, {0}, 0},
    };
    for (const Topology& topology : rejected)
    {
        EXPECT_EQ(ConstructionError(topology), "Neuron count cannot be less than or equal to 0");
    }
    // One neuron in every position is the smallest accepted shape.
    EXPECT_EQ(ConstructionError({1, {1, 1}, 1}), "no error");
}

TEST(NeuralNetworkCopy, IsDeepAndOutlivesItsSource)
{
    auto source = std::make_unique<NeuralNetwork>(5, std::vector<int32_t>{6, 3}, 4);
    FillRandom(*source, 3);
    const std::vector<float> inputs = RandomInputs(5, 4);
    source->FeedForward(inputs.data(), 5);

    // The source has already run FeedForward, so the copy's work buffer holds real outputs, not
    // just its initial contents.
    NeuralNetwork copy(*source);
    ASSERT_TRUE(copy.ownsData);
    EXPECT_NE(copy.weights, source->weights);
    EXPECT_NE(copy.activations, source->activations);
    EXPECT_NE(copy.layers, source->layers);
    EXPECT_EQ(copy.weightCount, source->weightCount);
    EXPECT_EQ(copy.layerCount, source->layerCount);
    // Both halves of the work buffer come along, contents included.
    EXPECT_EQ(std::memcmp(copy.activations, source->activations,
                          sizeof(float) * 2 * static_cast<size_t>(source->maxLayerWidth)),
              0);

    // The 5, {6, 3}, 4 shape has 4 outputs, so this saves the source's outputs.
    std::vector<float> before(copy.activations, copy.activations + 4);
    source->weights[0] += 1.0f;
    // Changing the source's weights and then releasing and destroying it must leave the copy's own
    // arrays untouched. The copy then recomputes the same outputs from its own weights.
    source->Release();
    source.reset();
    copy.FeedForward(inputs.data(), 5);
    EXPECT_EQ(std::memcmp(copy.activations, before.data(), sizeof(float) * 4), 0);
}

TEST(NeuralNetworkCopy, AssignmentReplacesAnOwningTarget)
{
    NeuralNetwork source(3, {4}, 2);
    FillRandom(source, 5);
    // This target has more layers and weights than the source, so assignment has to replace its
    // arrays rather than copy into them.
    NeuralNetwork target(8, {9, 9}, 1); // its arrays must be freed (the leak checker watches)
    target = source;
    EXPECT_EQ(target.layerCount, 2u);
    EXPECT_EQ(target.weightCount, source.weightCount);
    EXPECT_EQ(target.inputCount, 3);
    EXPECT_EQ(std::memcmp(target.weights, source.weights, sizeof(float) * source.weightCount), 0);

    NeuralNetwork& alias = target;
    // Self-assignment through an alias must keep the data owned and the weights unchanged.
    target = alias;
    ASSERT_TRUE(target.ownsData);
    EXPECT_EQ(std::memcmp(target.weights, source.weights, sizeof(float) * source.weightCount), 0);

    NeuralNetwork empty;
    // A default-constructed network owns nothing, and assigning it leaves the target empty too.
    target = empty;
    EXPECT_FALSE(target.ownsData);
    EXPECT_EQ(target.weights, nullptr);
}

TEST(NeuralNetworkRelease, EmptiesOnceAndIsHarmlessAfter)
{
    NeuralNetwork network(2, {3}, 1);
    network.Release();
    EXPECT_FALSE(network.ownsData);
    EXPECT_EQ(network.weights, nullptr);
    EXPECT_EQ(network.activations, nullptr);
    EXPECT_EQ(network.layers, nullptr);
    EXPECT_EQ(network.layerCount, 0u);
    // A second Release on an already-empty network must do nothing.
    network.Release();
    const float inputs[2] = {1.0f, 2.0f};
    // After Release, FeedForward returns nullptr instead of reading the freed arrays.
    EXPECT_EQ(network.FeedForward(inputs, 2), nullptr);
}
