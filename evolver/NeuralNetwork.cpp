#include "evolver/NeuralNetwork.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace
{
// The weighted sums of Width neighbouring neurons, accumulated in place in sums: the bias
// (row 0) first, then the weight row of each input in input order. column points at the first
// neuron's bias; consecutive rows are stride floats apart. Every neuron adds in the same order
// as a neuron-by-neuron loop, so the sums are bit-identical to it, while the Width lanes
// advance together and vectorise.
template <uint32_t Width>
inline void AccumulateBlock(const float* __restrict column, uint32_t stride,
                            const float* __restrict source, uint32_t width,
                            float* __restrict sums)
{
    for (uint32_t t = 0; t < Width; ++t)
    {
        sums[t] = column[t];
    }
    for (uint32_t k = 0; k < width; ++k)
    {
        const float input = source[k];
        const float* row = column + static_cast<size_t>(k + 1) * stride;
        for (uint32_t t = 0; t < Width; ++t)
        {
            sums[t] += row[t] * input;
        }
    }
}
} // namespace

NeuralNetwork::NeuralNetwork(int32_t inputCount, std::vector<int32_t> hiddenLayerSizes,
                             int32_t outputCount)
{
    if (inputCount <= 0 || outputCount <= 0)
    {
        throw std::runtime_error("Neuron count cannot be less than or equal to 0");
    }

    const uint32_t count = static_cast<uint32_t>(hiddenLayerSizes.size()) + 1;
    std::unique_ptr<Layer[]> table(new Layer[count]);
    // Counted in 64 bits: a topology whose weights do not fit the 32-bit count cannot be held.
    uint64_t total = 0;
    uint32_t previousWidth = static_cast<uint32_t>(inputCount);
    int32_t widest = 0;
    for (size_t i = 0; i < hiddenLayerSizes.size(); ++i)
    {
        const int32_t width = hiddenLayerSizes[i];
        if (width <= 0)
        {
            throw std::runtime_error("Neuron count cannot be less than or equal to 0");
        }
        if (total > UINT32_MAX)
        {
            throw std::bad_alloc();
        }
        table[i] = Layer{static_cast<uint32_t>(total), static_cast<uint32_t>(width)};
        total += (uint64_t{previousWidth} + 1) * static_cast<uint32_t>(width);
        previousWidth = static_cast<uint32_t>(width);
        if (width > widest)
        {
            widest = width;
        }
    }
    if (total > UINT32_MAX)
    {
        throw std::bad_alloc();
    }
    table[count - 1] = Layer{static_cast<uint32_t>(total), static_cast<uint32_t>(outputCount)};
    total += (uint64_t{previousWidth} + 1) * static_cast<uint32_t>(outputCount);
    if (total > UINT32_MAX)
    {
        throw std::bad_alloc();
    }

    const int32_t width = widest > outputCount ? widest : outputCount;
    std::unique_ptr<float[]> buffer(new float[2 * static_cast<size_t>(width)]());
    std::unique_ptr<float[]> genes(new float[total]());

    this->inputCount = inputCount;
    layerCount = count;
    weightCount = static_cast<uint32_t>(total);
    maxLayerWidth = width;
    layers = table.release();
    activations = buffer.release();
    weights = genes.release();
    ownsData = true;
}

NeuralNetwork::NeuralNetwork(const NeuralNetwork& other)
{
    CopyFrom(other);
}

NeuralNetwork& NeuralNetwork::operator=(const NeuralNetwork& other)
{
    // Freeing first would destroy the very arrays a self-assignment is about to copy.
    if (this == &other)
    {
        return *this;
    }
    // A network of the same shape takes the copy into the arrays it holds: breeding copies
    // whole populations every generation and allocates nothing for it.
    if (ownsData && other.ownsData && layerCount == other.layerCount && weightCount == other.weightCount &&
        maxLayerWidth == other.maxLayerWidth)
    {
        std::memcpy(layers, other.layers, sizeof(Layer) * layerCount);
        std::memcpy(activations, other.activations, sizeof(float) * 2 * static_cast<size_t>(maxLayerWidth));
        std::memcpy(weights, other.weights, sizeof(float) * weightCount);
        inputCount = other.inputCount;
        return *this;
    }
    Release();
    CopyFrom(other);
    return *this;
}

NeuralNetwork::~NeuralNetwork()
{
    Release();
}

void NeuralNetwork::CopyFrom(const NeuralNetwork& other)
{
    if (!other.ownsData)
    {
        return;
    }

    std::unique_ptr<Layer[]> table(new (std::nothrow) Layer[other.layerCount]);
    if (!table)
    {
        throw std::runtime_error("Failed to allocate data for layer");
    }
    const size_t bufferSize = 2 * static_cast<size_t>(other.maxLayerWidth);
    std::unique_ptr<float[]> buffer(new float[bufferSize]);
    std::unique_ptr<float[]> genes(new float[other.weightCount]);
    std::memcpy(table.get(), other.layers, sizeof(Layer) * other.layerCount);
    std::memcpy(buffer.get(), other.activations, sizeof(float) * bufferSize);
    std::memcpy(genes.get(), other.weights, sizeof(float) * other.weightCount);

    layerCount = other.layerCount;
    weightCount = other.weightCount;
    inputCount = other.inputCount;
    maxLayerWidth = other.maxLayerWidth;
    layers = table.release();
    activations = buffer.release();
    weights = genes.release();
    ownsData = true;
}

const float* NeuralNetwork::FeedForward(const float* inputs, int32_t count)
{
    if (layerCount == 0)
    {
        return activations;
    }

    // Never read more inputs than the first layer has weight rows for.
    uint32_t width = count < 0 ? 0u : static_cast<uint32_t>(count);
    if (width > static_cast<uint32_t>(inputCount))
    {
        width = static_cast<uint32_t>(inputCount);
    }

    const float* source = inputs;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const uint32_t n = layers[l].neuronCount;
        const float* layerWeights = weights + layers[l].weightOffset;
        // The last layer always writes the first half, so the outputs end up at the start.
        float* sums =
            ((layerCount - 1 - l) % 2 == 0) ? activations : activations + maxLayerWidth;

        // Blocks of neighbouring neurons share each pass over the layer's weight rows.
        uint32_t j = 0;
        for (; j + 8 <= n; j += 8)
        {
            AccumulateBlock<8>(layerWeights + j, n, source, width, sums + j);
        }
        for (; j + 4 <= n; j += 4)
        {
            AccumulateBlock<4>(layerWeights + j, n, source, width, sums + j);
        }
        for (; j + 2 <= n; j += 2)
        {
            AccumulateBlock<2>(layerWeights + j, n, source, width, sums + j);
        }
        for (; j < n; ++j)
        {
            AccumulateBlock<1>(layerWeights + j, n, source, width, sums + j);
        }
        // Deliberately the logistic of -z, not of z.
        for (uint32_t i = 0; i < n; ++i)
        {
            sums[i] = 1.0f / (std::exp(sums[i]) + 1.0f);
        }

        source = sums;
        width = n;
    }
    return activations;
}

void NeuralNetwork::TraceLayers(const float* inputs, int32_t count, float* layerOutputs) const
{
    uint32_t width = count < 0 ? 0u : static_cast<uint32_t>(count);
    if (width > static_cast<uint32_t>(inputCount))
    {
        width = static_cast<uint32_t>(inputCount);
    }

    const float* source = inputs;
    float* sums = layerOutputs;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const uint32_t n = layers[l].neuronCount;
        const float* layerWeights = weights + layers[l].weightOffset;
        // One neuron at a time adds in FeedForward's order, so the blocks there give these sums.
        for (uint32_t j = 0; j < n; ++j)
        {
            AccumulateBlock<1>(layerWeights + j, n, source, width, sums + j);
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            sums[i] = 1.0f / (std::exp(sums[i]) + 1.0f);
        }
        source = sums;
        width = n;
        sums += n;
    }
}

void NeuralNetwork::Release()
{
    if (!ownsData)
    {
        return;
    }
    delete[] weights;
    delete[] activations;
    delete[] layers;
    weights = nullptr;
    activations = nullptr;
    layers = nullptr;
    layerCount = 0;
    weightCount = 0; // no stale gene count may outlive the genes
    ownsData = false;
}

uint32_t NeuralNetwork::GetOutputCount() const
{
    return layerCount == 0 ? 0u : layers[layerCount - 1].neuronCount;
}
