#include "strategies/NoiseDraws.h"

#include <cmath>

namespace
{
constexpr int kLayers = 128;
// The right edge of the base layer and the area of every layer, for 128 layers.
constexpr double kTailStart = 3.442619855899;
constexpr double kLayerArea = 9.91256303526217e-3;
constexpr double kHalfRange = 2147483648.0; // 2^31: the scale of the signed 32-bit value

// Layer i's right edge times 2^-31 (width), the density at that edge (height), and the largest
// magnitude of the signed value that lies inside the layer below (inner). Layer 0 is the base
// with the tail, 127 the widest rectangle, 1 the top.
struct Ziggurat
{
    float width[kLayers];
    float height[kLayers];
    uint32_t inner[kLayers];

    // Marsaglia and Tsang's construction, in doubles, going up from the base.
    Ziggurat()
    {
        double edge = kTailStart;
        const double base = kLayerArea / std::exp(-0.5 * edge * edge); // the base's rectangle width
        inner[0] = static_cast<uint32_t>(edge / base * kHalfRange);
        inner[1] = 0;
        width[0] = static_cast<float>(base / kHalfRange);
        width[kLayers - 1] = static_cast<float>(edge / kHalfRange);
        height[0] = 1.0f;
        height[kLayers - 1] = static_cast<float>(std::exp(-0.5 * edge * edge));
        for (int i = kLayers - 2; i >= 1; --i)
        {
            const double below = edge;
            edge = std::sqrt(-2.0 * std::log(kLayerArea / edge + std::exp(-0.5 * edge * edge)));
            inner[i + 1] = static_cast<uint32_t>(edge / below * kHalfRange);
            height[i] = static_cast<float>(std::exp(-0.5 * edge * edge));
            width[i] = static_cast<float>(edge / kHalfRange);
        }
    }
};

const Ziggurat& Tables()
{
    static const Ziggurat tables;
    return tables;
}

// A float in (0, 1), never 0: 23 bits of the step, centred in their interval, exact in a float.
float OpenUnit(RowEngine& engine)
{
    return (static_cast<float>(engine() >> 41) + 0.5f) * 0x1p-23f;
}
} // namespace

float StandardNormal(RowEngine& engine)
{
    const Ziggurat& tables = Tables();
    for (;;)
    {
        const uint64_t bits = engine();
        const uint32_t layer = static_cast<uint32_t>(bits) & (kLayers - 1);
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        const float x = static_cast<float>(value) * tables.width[layer];
        if (magnitude < tables.inner[layer])
            return x;
        if (layer == 0)
        {
            // Marsaglia's tail: beyond the base's edge r, r + e1 / r accepted when 2 e2 >= e1^2 / r^2.
            const float start = static_cast<float>(kTailStart);
            float tail;
            float depth;
            do
            {
                tail = -std::log(OpenUnit(engine)) / start;
                depth = -std::log(OpenUnit(engine));
            } while (depth + depth < tail * tail);
            return value < 0 ? -(start + tail) : start + tail;
        }
        // The wedge between this layer's rectangle and the curve: a height under the layer's
        // step, kept when it falls under the density.
        const float y = tables.height[layer] + OpenUnit(engine) * (tables.height[layer - 1] - tables.height[layer]);
        if (y < std::exp(-0.5f * x * x))
            return x;
    }
}
