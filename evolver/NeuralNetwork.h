#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One weight layer of a network: its place in the flat weight array and its width.
struct Layer
{
    uint32_t weightOffset = 0; // index in NeuralNetwork::weights of the layer's first float
    uint32_t neuronCount = 0;  // neurons in this layer
};

// A fully connected feed-forward network: dense layers with a bias per neuron and the same
// logistic-type activation on every layer, the output layer included.
//
// All biases and weights live in one flat array so that the genetic operators can treat a
// network as a plain vector of genes. A layer of n neurons with p inputs owns (p + 1) x n
// consecutive floats from its weightOffset, read as p + 1 rows of n entries:
//   row 0, entry j      (weightOffset + j):         bias of neuron j
//   row r, entry j      (weightOffset + r * n + j): weight from input r - 1 to neuron j
// Example: 4 inputs, hidden [8], 2 outputs -> layers {0, 8} and {40, 2}, 58 weights; the weight
// from input 2 to hidden neuron 5 is entry 29, the bias of output 1 is entry 41.
//
// The network never initialises its weights: the evolver draws them and its operators change
// them. Copies are deep. One network must not run FeedForward on two threads at once (it
// writes its own activations); different networks share nothing.
class NeuralNetwork
{
public:
    float* weights = nullptr;     // weightCount floats, all layers one after another; owned
    float* activations = nullptr; // 2 x maxLayerWidth floats: two halves that layers alternate
                                  // between; after FeedForward the outputs sit at the start
    Layer* layers = nullptr;      // layerCount entries: the hidden layers in order, then the
                                  // output layer; owned
    uint32_t layerCount = 0;      // hidden layers + 1; 0 when empty
    uint32_t weightCount = 0;     // floats in weights
    int32_t inputCount = 0;       // network inputs
    int32_t maxLayerWidth = 0;    // widest hidden or output layer (the inputs do not count)
    bool ownsData = false;        // true while the three arrays are allocated and owned

    // The floats a network of these layers holds (weightCount once built): every neuron has a
    // bias and one weight per neuron or input before it. 64 bits: a layer list the constructor
    // would refuse for its size still counts.
    static uint64_t WeightCountOf(int32_t inputCount, const std::vector<int32_t>& hiddenLayerSizes,
                                  int32_t outputCount)
    {
        uint64_t count = 0;
        int64_t previous = inputCount;
        for (const int32_t width : hiddenLayerSizes)
        {
            count += static_cast<uint64_t>(previous + 1) * static_cast<uint64_t>(width);
            previous = width;
        }
        return count + static_cast<uint64_t>(previous + 1) * static_cast<uint64_t>(outputCount);
    }

    // An empty network (owns nothing); a placeholder to copy-assign into.
    NeuralNetwork() = default;
    // Builds the layer table for inputCount inputs, the hidden layers in list order and
    // outputCount outputs, and allocates weights and activations (contents zero).
    // Throws std::runtime_error "Neuron count cannot be less than or equal to 0" when any count
    // is <= 0 (inputs and outputs are tested before the hidden sizes).
    NeuralNetwork(int32_t inputCount, std::vector<int32_t> hiddenLayerSizes, int32_t outputCount);
    // Deep copies: the layer table, both halves of activations (contents included) and weights.
    // Throw std::runtime_error "Failed to allocate data for layer" when the layer table cannot
    // be allocated; assignment then leaves the target empty.
    NeuralNetwork(const NeuralNetwork& other);
    NeuralNetwork& operator=(const NeuralNetwork& other);
    ~NeuralNetwork();

    // Runs the network on count inputs (the network's inputCount) and returns the start of
    // activations, where the outputs (one per neuron of the last layer) stay until the next
    // call. Each neuron outputs 1 / (e^z + 1): the logistic of -z, so a large positive sum gives
    // an output near 0. Allocates nothing. An empty network returns activations untouched.
    const float* FeedForward(const float* inputs, int32_t count);

    // FeedForward's sums and activation, bit for bit, without touching the network: writes the
    // outputs of every layer, hidden layers in order then the output layer, one after another
    // into layerOutputs (the layers' neuronCount floats in all). For views that show every
    // neuron: the two halves of activations keep only the last two layers. Allocates nothing;
    // safe on a network that another thread only reads.
    void TraceLayers(const float* inputs, int32_t count, float* layerOutputs) const;

    // Frees the arrays if owned and leaves the network empty; harmless when already empty.
    void Release();

    // neuronCount of the last layer; 0 when empty.
    uint32_t GetOutputCount() const;

private:
    void CopyFrom(const NeuralNetwork& other);
};

// FeedForward picks its path once, by the processor it runs on: with AVX2 and FMA it advances
// eight neurons per instruction and takes the exponential four or eight at a time (a network
// whose layers are all at most 16 wide, like the games' usual one, runs on a path of its own that
// skips the empty lanes); otherwise it runs the portable loop. All give the same outputs bit for
// bit.
// Whether this processor takes the vector path.
bool NetworkUsesVectorPath();
// e^x for count floats, computed as FeedForward computes it on this processor; equals std::exp
// of each argument (an exhaustive test holds the vector version to that).
void NetworkExp(const float* x, float* result, size_t count);
