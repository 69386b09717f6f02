#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "evolver/NeuralNetwork.h"

// How a batch runs its lanes. Each path gives every lane the outputs of NeuralNetwork::FeedForward
// bit for bit; they differ only in how many lanes one instruction advances.
enum class NetworkBatchPath
{
    Portable, // 8 lanes in plain vector code the baseline instruction set runs
    Avx2,     // 8 lanes per AVX2 instruction
    Avx512,   // 16 lanes per AVX-512F instruction
};

// The fastest path this processor runs: Avx512 with AVX-512F, Avx2 with AVX2, else Portable.
NetworkBatchPath BestNetworkBatchPath();
// Whether this processor runs path (Portable always).
bool NetworkBatchPathAvailable(NetworkBatchPath path);
// The lanes a batch on path holds: 16 for Avx512, 8 otherwise.
uint32_t NetworkBatchLaneCount(NetworkBatchPath path);

// Up to laneCount networks of one topology run by one FeedForward, each on its own inputs: lane i
// is organism i. The weights of all lanes are interleaved, lane by lane, when they are loaded
// (once per organism, not per step), so a call advances every lane with each instruction while
// each lane adds in the scalar network's own order and takes the same exponential. Outputs equal
// those of laneCount separate NeuralNetwork::FeedForward calls on the full inputCount inputs, bit
// for bit.
//
// A lane nobody loaded holds the zero network and zero inputs; it is computed like the others
// (harmless, its outputs are 0.5) and nobody need read it, so a last batch of a generation with
// fewer organisms than lanes just loads and reads fewer lanes.
//
// One batch must not be used on two threads at once (FeedForward writes its own buffers);
// different batches share nothing.
class NetworkBatch
{
public:
    // Interleaved storage: value v of lane i sits at v * laneCount + i.
    NetworkBatchPath path = NetworkBatchPath::Portable; // fixed at construction
    uint32_t laneCount = 0;       // lanes per call (NetworkBatchLaneCount(path))
    uint32_t weightCount = 0;     // genes of one network, as NeuralNetwork::weightCount
    int32_t inputCount = 0;       // inputs of one network
    uint32_t outputCount = 0;     // outputs of one network
    int32_t maxLayerWidth = 0;    // widest hidden or output layer, as NeuralNetwork::maxLayerWidth
    std::vector<Layer> layers;    // the topology's layer table, as NeuralNetwork::layers

    // A batch for networks shaped like topology (its weights are not read), every lane the zero
    // network. Throws std::invalid_argument when topology is empty or path is one this processor
    // does not run, naming which.
    explicit NetworkBatch(const NeuralNetwork& topology, NetworkBatchPath path = BestNetworkBatchPath());
    NetworkBatch(NetworkBatch&&) noexcept = default;
    NetworkBatch& operator=(NetworkBatch&&) noexcept = default;
    NetworkBatch(const NetworkBatch&) = delete;
    NetworkBatch& operator=(const NetworkBatch&) = delete;

    // Whether network has this batch's topology (inputs and every layer's width).
    bool Fits(const NeuralNetwork& network) const;

    // Puts network's weights into lane. Allocates nothing. Throws std::invalid_argument when lane
    // is not below laneCount or network has another topology; the lane is then unchanged.
    void LoadLane(uint32_t lane, const NeuralNetwork& network);
    // The same from weightCount genes laid out as NeuralNetwork::weights (a row of a weight
    // matrix). Throws std::invalid_argument when lane is not below laneCount.
    void LoadLane(uint32_t lane, const float* genes);
    // Loads networks[0..count) into lanes 0..count) and a copy of networks[0] into the lanes after
    // them. Throws std::invalid_argument, changing no lane, when count is 0 or above laneCount or
    // a network has another topology.
    void Load(const NeuralNetwork* const* networks, uint32_t count);
    // The same from count rows of weightCount genes each, one after another.
    void Load(const float* geneRows, uint32_t count);

    // Where the caller writes the inputCount inputs of lane (below laneCount) before FeedForward;
    // they stay until overwritten.
    float* LaneInputs(uint32_t lane) { return laneInputs.get() + static_cast<size_t>(lane) * inputCount; }

    // Runs every lane on its inputs and returns the outputs, lane after lane (outputCount floats
    // each, see LaneOutputs), valid until the next call. Allocates nothing.
    const float* FeedForward();

    // The outputCount outputs of lane (below laneCount) from the last FeedForward.
    const float* LaneOutputs(uint32_t lane) const
    {
        return laneOutputs.get() + static_cast<size_t>(lane) * outputCount;
    }

private:
    struct AlignedDelete
    {
        void operator()(float* data) const;
    };
    using Buffer = std::unique_ptr<float[], AlignedDelete>;
    static Buffer Allocate(size_t count);

    Buffer weights;     // weightCount x laneCount, interleaved
    Buffer laneInputs;  // laneCount x inputCount, lane after lane (the caller's side)
    Buffer inputs;      // inputCount x laneCount, interleaved
    Buffer activations; // 2 x maxLayerWidth x laneCount, interleaved: halves the layers alternate
    Buffer laneOutputs; // laneCount x outputCount, lane after lane
};
