#include "evolver/NeuralNetwork.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#define EVOLVER_VECTOR_PATH 1
#endif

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

// The portable layer: blocks of neighbouring neurons share each pass over the weight rows (the
// compiler vectorises the blocks with the baseline instruction set), then the activation.
void FeedLayerPortable(const float* layerWeights, uint32_t n, const float* source, uint32_t width,
                       float* sums)
{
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
}

#ifdef EVOLVER_VECTOR_PATH
// The AVX2 path. Sums use separate multiplies and adds in each neuron's own order, so they equal
// the portable sums bit for bit. The exponential repeats the C library's expf step by step: the
// same reduction x * 32 / ln 2 = k + r, the same table of 2^(i/32) and the same cubic, in double,
// rounded to float once at the end. The library picks a variant built with fused multiply-adds on
// processors that have them, and this path runs only on those, so it fuses exactly where that
// variant does. Arguments the library treats apart (|x| >= 88, infinities, NaN) go to expf
// itself. An exhaustive test over every float holds the two equal on the machine that runs it.
constexpr uint64_t kExpTable[32] = {
    // 2^(i/32) rounded to double, less i << 47 so that adding k << 47 scales it by 2^(k/32).
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// e^x for four floats whose arguments the library does not treat apart.
__attribute__((target("avx2,fma"), always_inline)) inline __m128 Exp4(__m128 x)
{
    const __m256d invLn2N = _mm256_set1_pd(0x1.71547652b82fep+5); // 32 / ln 2
    const __m256d shift = _mm256_set1_pd(0x1.8p+52);                // rounds k to an integer
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d shifted = _mm256_fmadd_pd(xd, invLn2N, shift);
    const __m256i k = _mm256_castpd_si256(shifted);
    const __m256d kd = _mm256_sub_pd(shifted, shift);
    const __m256d r = _mm256_fmsub_pd(xd, invLn2N, kd);
    __m256i bits = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kExpTable),
                                          _mm256_and_si256(k, _mm256_set1_epi64x(31)), 8);
    bits = _mm256_add_epi64(bits, _mm256_slli_epi64(k, 47));
    const __m256d scale = _mm256_castsi256_pd(bits);
    const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(0x1.c6af84b912394p-20), _mm256_set1_pd(0x1.ebfce50fac4f3p-13));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(0x1.62e42ff0c52d6p-6), _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    y = _mm256_mul_pd(y, scale);
    return _mm256_cvtpd_ps(y);
}

// The library's own test for its special arguments: the exponent field of |x| from that of 88
// upwards. One bit per lane.
__attribute__((target("avx2,fma"), always_inline)) inline int SpecialLanes4(__m128 x)
{
    const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), _mm_set1_epi32(0x7ff));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(top, _mm_set1_epi32(0x42a))));
}

// Recomputes the special lanes with expf. Rare, so out of line: the hot path keeps its registers.
__attribute__((target("avx2,fma"), noinline, cold)) __m128 PatchLanes4(__m128 x, __m128 result, int special)
{
    alignas(16) float in[4];
    alignas(16) float out[4];
    _mm_store_ps(in, x);
    _mm_store_ps(out, result);
    for (int lane = 0; lane < 4; ++lane)
    {
        if (special & (1 << lane))
        {
            out[lane] = std::exp(in[lane]);
        }
    }
    return _mm_load_ps(out);
}

__attribute__((target("avx2,fma"), always_inline)) inline __m128 PatchSpecial4(__m128 x, __m128 result)
{
    const int special = SpecialLanes4(x);
    return __builtin_expect(special != 0, 0) ? PatchLanes4(x, result, special) : result;
}

__attribute__((target("avx2,fma"), always_inline)) inline __m256 Exp8(__m256 x)
{
    const __m128 low = _mm256_castps256_ps128(x);
    const __m128 high = _mm256_extractf128_ps(x, 1);
    return _mm256_set_m128(PatchSpecial4(high, Exp4(high)), PatchSpecial4(low, Exp4(low)));
}

// Deliberately the logistic of -z, not of z.
__attribute__((target("avx2,fma"))) inline __m256 Activate8(__m256 sums)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(Exp8(sums), one));
}

// The same for a group whose neurons all sit in the low four lanes.
__attribute__((target("avx2,fma"))) inline __m256 ActivateLow4(__m256 sums)
{
    const __m128 low = _mm256_castps256_ps128(sums);
    const __m128 one = _mm_set1_ps(1.0f);
    return _mm256_castps128_ps256(_mm_div_ps(one, _mm_add_ps(PatchSpecial4(low, Exp4(low)), one)));
}

// Loads lane group v of a row; the last group of a masked call reads only the lanes in mask.
template <int Vectors, bool MaskLast>
__attribute__((target("avx2,fma"))) inline __m256 LoadLanes(const float* row, int v, __m256i mask)
{
    return (MaskLast && v == Vectors - 1) ? _mm256_maskload_ps(row + 8 * v, mask) : _mm256_loadu_ps(row + 8 * v);
}

// Up to four groups of eight neighbouring neurons, advanced together over the layer's weight
// rows so that their additions overlap (named accumulators keep them in registers).
template <int Vectors, bool MaskLast>
__attribute__((target("avx2,fma"))) inline void FeedGroupAvx2(const float* column, uint32_t stride,
                                                              const float* source, uint32_t width,
                                                              float* sums, __m256i mask, bool lastInLowHalf)
{
    __m256 a0 = LoadLanes<Vectors, MaskLast>(column, 0, mask);
    __m256 a1 = Vectors > 1 ? LoadLanes<Vectors, MaskLast>(column, 1, mask) : _mm256_setzero_ps();
    __m256 a2 = Vectors > 2 ? LoadLanes<Vectors, MaskLast>(column, 2, mask) : _mm256_setzero_ps();
    __m256 a3 = Vectors > 3 ? LoadLanes<Vectors, MaskLast>(column, 3, mask) : _mm256_setzero_ps();
    for (uint32_t k = 0; k < width; ++k)
    {
        const __m256 input = _mm256_set1_ps(source[k]);
        const float* row = column + static_cast<size_t>(k + 1) * stride;
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(LoadLanes<Vectors, MaskLast>(row, 0, mask), input));
        if constexpr (Vectors > 1)
        {
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(LoadLanes<Vectors, MaskLast>(row, 1, mask), input));
        }
        if constexpr (Vectors > 2)
        {
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(LoadLanes<Vectors, MaskLast>(row, 2, mask), input));
        }
        if constexpr (Vectors > 3)
        {
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(LoadLanes<Vectors, MaskLast>(row, 3, mask), input));
        }
    }
    const __m256 results[4] = {a0, a1, a2, a3};
    for (int v = 0; v < Vectors; ++v)
    {
        if (MaskLast && v == Vectors - 1)
        {
            _mm256_maskstore_ps(sums + 8 * v, mask,
                                lastInLowHalf ? ActivateLow4(results[v]) : Activate8(results[v]));
        }
        else
        {
            _mm256_storeu_ps(sums + 8 * v, Activate8(results[v]));
        }
    }
}

__attribute__((target("avx2,fma"))) void FeedLayerAvx2(const float* layerWeights, uint32_t n,
                                                       const float* source, uint32_t width, float* sums)
{
    const __m256i all = _mm256_set1_epi32(-1);
    uint32_t j = 0;
    for (; j + 32 <= n; j += 32)
    {
        FeedGroupAvx2<4, false>(layerWeights + j, n, source, width, sums + j, all, false);
    }
    const uint32_t rest = n - j;
    if (rest == 0)
    {
        return;
    }
    const uint32_t lastLanes = rest - 8 * ((rest - 1) / 8);
    const __m256i lastMask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(lastLanes)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    switch ((rest + 7) / 8)
    {
    case 1: FeedGroupAvx2<1, true>(layerWeights + j, n, source, width, sums + j, lastMask, lastLanes <= 4); break;
    case 2: FeedGroupAvx2<2, true>(layerWeights + j, n, source, width, sums + j, lastMask, lastLanes <= 4); break;
    case 3: FeedGroupAvx2<3, true>(layerWeights + j, n, source, width, sums + j, lastMask, lastLanes <= 4); break;
    default: FeedGroupAvx2<4, true>(layerWeights + j, n, source, width, sums + j, lastMask, lastLanes <= 4); break;
    }
}

// SpecialLanes4 for eight lanes.
__attribute__((target("avx2,fma"), always_inline)) inline int SpecialLanes8(__m256 x)
{
    const __m256i top = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(x), 20), _mm256_set1_epi32(0x7ff));
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(top, _mm256_set1_epi32(0x42a))));
}

// Networks whose layers are all at most kSmallWidth neurons wide, like the games' usual one, take
// a path of their own: a layer's sums stay in two registers, the exponential runs only on the
// quarters that hold neurons, and the outputs go straight to their half of activations with
// plain stores, where the next layer reads them.
constexpr int32_t kSmallWidth = 16;

// Writes the first count lanes of values (0 to 4), leaving the floats after them alone.
__attribute__((target("avx2,fma"), always_inline)) inline void StoreLanes(float* out, __m128 values, uint32_t count)
{
    if (count >= 4)
    {
        _mm_storeu_ps(out, values);
        return;
    }
    if (count >= 2)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(out), values);
        values = _mm_movehl_ps(values, values);
        out += 2;
        count -= 2;
    }
    if (count == 1)
    {
        _mm_store_ss(out, values);
    }
}

// Deliberately the logistic of -z, not of z.
__attribute__((target("avx2,fma"), always_inline)) inline void ActivateQuarter(__m128 sums, float* out, uint32_t count)
{
    const __m128 one = _mm_set1_ps(1.0f);
    StoreLanes(out, _mm_div_ps(one, _mm_add_ps(Exp4(sums), one)), count);
}

// A layer with an argument the library treats apart: every neuron through expf, which the
// vector exponential equals.
__attribute__((noinline, cold)) void ActivateWithLibrary(const float* sums, float* out, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        out[i] = 1.0f / (std::exp(sums[i]) + 1.0f);
    }
}

// One layer of at most 8 * Vectors neurons from width inputs to n outputs. Lanes past n load as
// zero and are never stored.
template <int Vectors>
__attribute__((target("avx2,fma"), always_inline)) inline void FeedSmallLayer(const float* layerWeights, uint32_t n,
                                                                              const float* source, uint32_t width,
                                                                              float* out)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lastMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n) - 8 * (Vectors - 1)), lane);
    __m256 a0 = LoadLanes<Vectors, true>(layerWeights, 0, lastMask);
    __m256 a1 = Vectors > 1 ? LoadLanes<Vectors, true>(layerWeights, 1, lastMask) : _mm256_setzero_ps();
#pragma GCC unroll 8
    for (uint32_t k = 0; k < width; ++k)
    {
        const __m256 input = _mm256_broadcast_ss(source + k);
        const float* row = layerWeights + static_cast<size_t>(k + 1) * n;
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(LoadLanes<Vectors, true>(row, 0, lastMask), input));
        if constexpr (Vectors > 1)
        {
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(LoadLanes<Vectors, true>(row, 1, lastMask), input));
        }
    }
    if (__builtin_expect((SpecialLanes8(a0) | (Vectors > 1 ? SpecialLanes8(a1) : 0)) != 0, 0))
    {
        alignas(32) float sums[16];
        _mm256_store_ps(sums, a0);
        _mm256_store_ps(sums + 8, a1);
        ActivateWithLibrary(sums, out, n);
        return;
    }
    // The quarters are independent: each takes its exponential as soon as the sums are done.
    const uint32_t first = Vectors > 1 ? 8 : n;
    ActivateQuarter(_mm256_castps256_ps128(a0), out, first < 4 ? first : 4);
    if (first > 4)
    {
        ActivateQuarter(_mm256_extractf128_ps(a0, 1), out + 4, first - 4);
    }
    if constexpr (Vectors > 1)
    {
        ActivateQuarter(_mm256_castps256_ps128(a1), out + 8, n - 8 < 4 ? n - 8 : 4);
        if (n > 12)
        {
            ActivateQuarter(_mm256_extractf128_ps(a1, 1), out + 12, n - 12);
        }
    }
}

__attribute__((target("avx2,fma"))) void FeedSmallAvx2(const NeuralNetwork& network, const float* inputs,
                                                       uint32_t width)
{
    const float* source = inputs;
    for (uint32_t l = 0; l < network.layerCount; ++l)
    {
        const uint32_t n = network.layers[l].neuronCount;
        const float* layerWeights = network.weights + network.layers[l].weightOffset;
        // The halves as FeedForward's layer loop leaves them, the outputs in the first.
        float* out = ((network.layerCount - 1 - l) % 2 == 0) ? network.activations
                                                              : network.activations + network.maxLayerWidth;
        if (n <= 8)
        {
            FeedSmallLayer<1>(layerWeights, n, source, width, out);
        }
        else
        {
            FeedSmallLayer<2>(layerWeights, n, source, width, out);
        }
        source = out;
        width = n;
    }
}

__attribute__((target("avx2,fma"))) void ExpAvx2(const float* x, float* result, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        _mm256_storeu_ps(result + i, Exp8(_mm256_loadu_ps(x + i)));
    }
    if (i < count)
    {
        alignas(32) float tail[8] = {};
        for (size_t t = 0; i + t < count; ++t)
        {
            tail[t] = x[i + t];
        }
        _mm256_store_ps(tail, Exp8(_mm256_load_ps(tail)));
        for (size_t t = 0; i + t < count; ++t)
        {
            result[i + t] = tail[t];
        }
    }
}

bool DetectVectorPath()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool kVectorPath = DetectVectorPath();
#else
const bool kVectorPath = false;
#endif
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

#ifdef EVOLVER_VECTOR_PATH
    if (kVectorPath && maxLayerWidth <= kSmallWidth)
    {
        FeedSmallAvx2(*this, inputs, width);
        return activations;
    }
#endif

    const float* source = inputs;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const uint32_t n = layers[l].neuronCount;
        const float* layerWeights = weights + layers[l].weightOffset;
        // The last layer always writes the first half, so the outputs end up at the start.
        float* sums =
            ((layerCount - 1 - l) % 2 == 0) ? activations : activations + maxLayerWidth;

#ifdef EVOLVER_VECTOR_PATH
        if (kVectorPath)
        {
            FeedLayerAvx2(layerWeights, n, source, width, sums);
        }
        else
#endif
        {
            FeedLayerPortable(layerWeights, n, source, width, sums);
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

void NetworkExp(const float* x, float* result, size_t count)
{
#ifdef EVOLVER_VECTOR_PATH
    if (kVectorPath)
    {
        ExpAvx2(x, result, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
    {
        result[i] = std::exp(x[i]);
    }
}

bool NetworkUsesVectorPath()
{
    return kVectorPath;
}
