/*
 * Runs up to 8 or 16 networks of one topology in a single pass by storing every lane's weights,
 * inputs and activations interleaved, so that one vector operation advances all lanes. The
 * constructor copies the layer table and allocates zeroed, 64-byte-aligned buffers. Load and
 * LoadLane scatter genes into the interleaved weights, and callers write LaneInputs. FeedForward
 * packs the buffers into a BatchView and dispatches to the portable, AVX2 or AVX-512 instantiation
 * of FeedLanes. FeedLanes transposes the inputs in, runs every layer through AccumulateLanes in
 * neuron blocks, applies the activation, and transposes the outputs back to lane-after-lane order.
 */
#include "evolver/NetworkBatch.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
// The AVX2 and AVX-512 paths, with their target attributes and CPU feature tests, are compiled
// only where this macro is defined.
#define EVOLVER_LANE_VECTOR_PATHS 1
#endif

namespace
{
// One lane per element. -ffp-contract=off keeps a * b + c two roundings, as the scalar network
// computes it; may_alias lets the interleaved float buffers be read as whole lane groups.
template <uint32_t Lanes>
struct LaneVector
{
    // A compiler vector of Lanes floats: 32 bytes for 8 lanes and 64 bytes for 16.
    typedef float Type __attribute__((vector_size(Lanes * sizeof(float)), may_alias));
};

// The sums of Block neighbouring neurons for every lane: the bias first, then each input's weight
// times that input in input order, the scalar network's order in every lane. Named accumulators
// let the Block chains of additions overlap. column points at the first neuron's interleaved
// bias; rows are stride floats apart.
template <uint32_t Lanes, uint32_t Block>
__attribute__((always_inline)) inline void AccumulateLanes(const float* column, size_t stride, const float* source,
                                                           uint32_t width, float* sums)
{
    using V = typename LaneVector<Lanes>::Type;
    V acc[Block];
#pragma GCC unroll 16
    for (uint32_t t = 0; t < Block; ++t)
    {
        // Row 0 of a layer's weights holds the biases, so each accumulator starts from its
        // neuron's bias.
        acc[t] = *reinterpret_cast<const V*>(column + t * Lanes);
    }
    for (uint32_t k = 0; k < width; ++k)
    {
        const V input = *reinterpret_cast<const V*>(source + static_cast<size_t>(k) * Lanes);
        // Input k's weights sit in row k + 1, after the bias row. For example, with n = 3 and
        // Lanes = 8 the stride is 24, so input 1's row starts 48 floats past column.
        const float* row = column + (k + 1) * stride;
#pragma GCC unroll 16
        for (uint32_t t = 0; t < Block; ++t)
        {
            acc[t] = acc[t] + *reinterpret_cast<const V*>(row + t * Lanes) * input;
        }
    }
#pragma GCC unroll 16
    for (uint32_t t = 0; t < Block; ++t)
    {
        *reinterpret_cast<V*>(sums + t * Lanes) = acc[t];
    }
}

// What one call reads and writes; the buffers are NetworkBatch's own.
struct BatchView
{
    const float* weights;
    const Layer* layers;
    uint32_t layerCount;
    uint32_t inputCount;
    uint32_t outputCount;
    uint32_t maxLayerWidth;
    const float* laneInputs;
    float* inputs;
    float* activations;
    float* laneOutputs;
};

// Every layer for every lane. LibraryExp takes the exponential with std::exp one float at a time;
// otherwise NetworkExp, which equals it and is what the scalar network uses on this processor.
template <uint32_t Lanes, bool LibraryExp>
__attribute__((always_inline)) inline void FeedLanes(const BatchView& view)
{
    using V = typename LaneVector<Lanes>::Type;
    const Layer* layers = view.layers;
    const uint32_t layerCount = view.layerCount;
    const uint32_t inputCount = view.inputCount;
    const uint32_t outputCount = view.outputCount;
    float* inputs = view.inputs;
    float* activations = view.activations;
    const uint32_t maxLayerWidth = view.maxLayerWidth;
    // The last layer writes the interleaved outputs into the half the previous layer did not use.
    float* outputs = activations + ((layerCount - 1) % 2) * static_cast<size_t>(maxLayerWidth) * Lanes;

    // Lane by lane to interleaved; the inner loop over a fixed number of lanes unrolls.
    for (uint32_t k = 0; k < inputCount; ++k)
    {
#pragma GCC unroll 16
        for (uint32_t lane = 0; lane < Lanes; ++lane)
        {
            // Transposes lane-after-lane inputs into interleaved order. With inputCount 4, lane
            // 2's input 1 is read from index 9 and written to index 1 * Lanes + 2.
            inputs[k * Lanes + lane] = view.laneInputs[lane * inputCount + k];
        }
    }

    const float* source = inputs;
    uint32_t width = inputCount;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const uint32_t n = layers[l].neuronCount;
        // Every scalar weight becomes Lanes floats, so the layer's scalar offset is scaled by
        // Lanes.
        const float* layerWeights = view.weights + static_cast<size_t>(layers[l].weightOffset) * Lanes;
        const size_t stride = static_cast<size_t>(n) * Lanes;
        // Hidden layers alternate between the two halves, so a layer never overwrites the
        // activations it is reading. With 3 layers, layer 0 writes half 0, layer 1 writes half 1,
        // and layer 2 writes the outputs into half 0.
        float* sums = (l + 1 == layerCount) ? outputs
                                            : activations + (l % 2) * static_cast<size_t>(maxLayerWidth) * Lanes;
        uint32_t j = 0;
        // Blocks of 8 and then at most one block each of 4, 2 and 1 cover any width. For n = 15
        // the blocks start at j = 0 (8 neurons), 8 (4), 12 (2) and 14 (1).
        for (; j + 8 <= n; j += 8)
        {
            AccumulateLanes<Lanes, 8>(layerWeights + j * Lanes, stride, source, width, sums + j * Lanes);
        }
        if (n - j >= 4)
        {
            AccumulateLanes<Lanes, 4>(layerWeights + j * Lanes, stride, source, width, sums + j * Lanes);
            j += 4;
        }
        if (n - j >= 2)
        {
            AccumulateLanes<Lanes, 2>(layerWeights + j * Lanes, stride, source, width, sums + j * Lanes);
            j += 2;
        }
        if (n - j == 1)
        {
            AccumulateLanes<Lanes, 1>(layerWeights + j * Lanes, stride, source, width, sums + j * Lanes);
        }

        // The layer holds n neurons times Lanes values, all of which are activated.
        const size_t count = stride;
        if constexpr (LibraryExp)
        {
            for (size_t i = 0; i < count; ++i)
            {
                sums[i] = std::exp(sums[i]);
            }
        }
        else
        {
            // The exponential is taken in place over the whole layer.
            NetworkExp(sums, sums, count);
        }
        // Deliberately the logistic of -z, not of z.
        const V one = V{} + 1.0f;
        // Each group computes 1 / (e^z + 1). For the zero network z is 0, e^0 is 1, and the result
        // is 0.5, which is where the unloaded lanes' 0.5 comes from.
        for (size_t i = 0; i < count; i += Lanes)
        {
            V* group = reinterpret_cast<V*>(sums + i);
            *group = one / (*group + one);
        }
        // The next layer reads this layer's activations as its n inputs.
        source = sums;
        width = n;
    }

    for (uint32_t o = 0; o < outputCount; ++o)
    {
#pragma GCC unroll 16
        for (uint32_t lane = 0; lane < Lanes; ++lane)
        {
            // Transposes back: output o of lane i moves from o * Lanes + i to i * outputCount + o.
            view.laneOutputs[lane * outputCount + o] = outputs[o * Lanes + lane];
        }
    }
}

void FeedPortable(const BatchView& view)
{
    // Eight lanes with std::exp, built for the baseline instruction set.
    FeedLanes<8, true>(view);
}

#ifdef EVOLVER_LANE_VECTOR_PATHS
__attribute__((target("avx2"))) void FeedAvx2(const BatchView& view)
{
    // The target attribute lets this function alone use AVX2 instructions. It may run only after
    // availability has been checked, which the constructor does.
    FeedLanes<8, false>(view);
}

__attribute__((target("avx512f"))) void FeedAvx512(const BatchView& view)
{
    // Sixteen lanes fill one 64-byte AVX-512 register, matching kAlignment.
    FeedLanes<16, false>(view);
}
#endif

// Used only to name the path in the constructor's error message.
const char* PathName(NetworkBatchPath path)
{
    switch (path)
    {
    case NetworkBatchPath::Portable: return "portable";
    case NetworkBatchPath::Avx2: return "AVX2";
    case NetworkBatchPath::Avx512: return "AVX-512";
    }
    return "unknown";
}

// The alignment of the widest lane group, so that every group of every buffer is aligned.
constexpr std::align_val_t kAlignment{64};
} // namespace

bool NetworkBatchPathAvailable(NetworkBatchPath path)
{
    switch (path)
    {
    case NetworkBatchPath::Portable: return true;
#ifdef EVOLVER_LANE_VECTOR_PATHS
    // __builtin_cpu_init fills the feature data that __builtin_cpu_supports reads.
    case NetworkBatchPath::Avx2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2");
    case NetworkBatchPath::Avx512: __builtin_cpu_init(); return __builtin_cpu_supports("avx512f");
#else
    case NetworkBatchPath::Avx2:
    case NetworkBatchPath::Avx512: return false;
#endif
    }
    // Reached only for a value outside the enum.
    return false;
}

NetworkBatchPath BestNetworkBatchPath()
{
    // The static is computed once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const NetworkBatchPath best = NetworkBatchPathAvailable(NetworkBatchPath::Avx512) ? NetworkBatchPath::Avx512
                                         : NetworkBatchPathAvailable(NetworkBatchPath::Avx2) ? NetworkBatchPath::Avx2
                                                                                             : NetworkBatchPath::Portable;
    return best;
}

uint32_t NetworkBatchLaneCount(NetworkBatchPath path)
{
    return path == NetworkBatchPath::Avx512 ? 16u : 8u;
}

// Memory from the aligned operator new[] has to be freed with the same alignment argument.
void NetworkBatch::AlignedDelete::operator()(float* data) const
{
    ::operator delete[](data, kAlignment);
}

NetworkBatch::Buffer NetworkBatch::Allocate(size_t count)
{
    float* data = static_cast<float*>(::operator new[](sizeof(float) * count, kAlignment));
    // Zeroing means every lane that has not been loaded holds the zero network with zero inputs.
    std::memset(data, 0, sizeof(float) * count);
    return Buffer(data);
}

NetworkBatch::NetworkBatch(const NeuralNetwork& topology, NetworkBatchPath path)
{
    if (topology.layerCount == 0)
    {
        throw std::invalid_argument("A network batch needs a network with layers, not an empty one");
    }
    if (!NetworkBatchPathAvailable(path))
    {
        throw std::invalid_argument(std::string("This processor cannot run the ") + PathName(path) +
                                    " network batch path");
    }
    this->path = path;
    laneCount = NetworkBatchLaneCount(path);
    weightCount = topology.weightCount;
    inputCount = topology.inputCount;
    outputCount = topology.GetOutputCount();
    maxLayerWidth = topology.maxLayerWidth;
    // The batch keeps its own copy of the layer table, so it does not depend on topology's memory
    // after construction.
    layers.assign(topology.layers, topology.layers + topology.layerCount);

    weights = Allocate(static_cast<size_t>(weightCount) * laneCount);
    laneInputs = Allocate(static_cast<size_t>(inputCount) * laneCount);
    inputs = Allocate(static_cast<size_t>(inputCount) * laneCount);
    // Two halves of maxLayerWidth, which the layers alternate between.
    activations = Allocate(2 * static_cast<size_t>(maxLayerWidth) * laneCount);
    laneOutputs = Allocate(static_cast<size_t>(outputCount) * laneCount);
}

bool NetworkBatch::Fits(const NeuralNetwork& network) const
{
    // The output count follows from the last layer's width, so inputs and layer widths are enough
    // to compare.
    if (network.inputCount != inputCount || network.layerCount != layers.size())
    {
        return false;
    }
    for (uint32_t l = 0; l < network.layerCount; ++l)
    {
        if (network.layers[l].neuronCount != layers[l].neuronCount)
        {
            return false;
        }
    }
    return true;
}

void NetworkBatch::LoadLane(uint32_t lane, const NeuralNetwork& network)
{
    if (!Fits(network))
    {
        throw std::invalid_argument("A network of another topology cannot join this batch");
    }
    LoadLane(lane, network.weights);
}

void NetworkBatch::LoadLane(uint32_t lane, const float* genes)
{
    // The lane is checked before anything is written, so a throw leaves every lane as it was.
    if (lane >= laneCount)
    {
        throw std::invalid_argument("Lane " + std::to_string(lane) + " is out of range: a batch has lanes 0 to " +
                                    std::to_string(laneCount - 1));
    }
    // Gene i of a lane sits at i * laneCount + lane. For example, with 8 lanes, gene 2 of lane 3
    // is at index 19.
    float* target = weights.get() + lane;
    for (uint32_t i = 0; i < weightCount; ++i)
    {
        target[static_cast<size_t>(i) * laneCount] = genes[i];
    }
}

void NetworkBatch::Load(const NeuralNetwork* const* networks, uint32_t count)
{
    if (count == 0 || count > laneCount)
    {
        throw std::invalid_argument("A batch loads 1 to " + std::to_string(laneCount) + " networks, not " +
                                    std::to_string(count));
    }
    // Every network is checked before any lane is written, so a failure changes nothing.
    for (uint32_t lane = 0; lane < count; ++lane)
    {
        if (!Fits(*networks[lane]))
        {
            throw std::invalid_argument("Network " + std::to_string(lane) +
                                        " has another topology than the batch");
        }
    }
    for (uint32_t lane = 0; lane < laneCount; ++lane)
    {
        // Every lane is rewritten, so no weights from an earlier load remain; the lanes from count
        // on repeat network 0.
        LoadLane(lane, networks[lane < count ? lane : 0]->weights);
    }
}

void NetworkBatch::Load(const float* geneRows, uint32_t count)
{
    if (count == 0 || count > laneCount)
    {
        throw std::invalid_argument("A batch loads 1 to " + std::to_string(laneCount) + " networks, not " +
                                    std::to_string(count));
    }
    for (uint32_t lane = 0; lane < laneCount; ++lane)
    {
        // Row r starts r * weightCount floats into geneRows, and the lanes from count on reuse row
        // 0.
        LoadLane(lane, geneRows + static_cast<size_t>(lane < count ? lane : 0) * weightCount);
    }
}

const float* NetworkBatch::FeedForward()
{
    const BatchView view{weights.get(),
                         layers.data(),
                         static_cast<uint32_t>(layers.size()),
                         static_cast<uint32_t>(inputCount),
                         outputCount,
                         static_cast<uint32_t>(maxLayerWidth),
                         laneInputs.get(),
                         inputs.get(),
                         activations.get(),
                         laneOutputs.get()};
    switch (path)
    {
#ifdef EVOLVER_LANE_VECTOR_PATHS
    case NetworkBatchPath::Avx512: FeedAvx512(view); break;
    case NetworkBatchPath::Avx2: FeedAvx2(view); break;
#endif
    // Portable, and any path whose code is not compiled here; the constructor rejects paths this
    // processor cannot run.
    default: FeedPortable(view); break;
    }
    return laneOutputs.get();
}
