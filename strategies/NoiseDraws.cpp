#include "strategies/NoiseDraws.h"

#include <cmath>

namespace
{
constexpr int kLayers = 128;
// The right edge of the base layer and the area of every layer, for 128 layers.
constexpr double kTailStart = 3.442619855899;
constexpr double kLayerArea = 9.91256303526217e-3;
constexpr double kHalfRange = 2147483648.0; // 2^31: the scale of the signed 32-bit value

// Marsaglia and Tsang's construction, going up from the base.
ZigguratTables BuildZiggurat()
{
    ZigguratTables tables{};
    double edge = kTailStart;
    const double base = kLayerArea / std::exp(-0.5 * edge * edge); // the base's rectangle width
    tables.inner[0] = static_cast<uint32_t>(edge / base * kHalfRange);
    tables.inner[1] = 0;
    tables.width[0] = static_cast<float>(base / kHalfRange);
    tables.width[kLayers - 1] = static_cast<float>(edge / kHalfRange);
    tables.height[0] = 1.0f;
    tables.height[kLayers - 1] = static_cast<float>(std::exp(-0.5 * edge * edge));
    for (int i = kLayers - 2; i >= 1; --i)
    {
        const double below = edge;
        edge = std::sqrt(-2.0 * std::log(kLayerArea / edge + std::exp(-0.5 * edge * edge)));
        tables.inner[i + 1] = static_cast<uint32_t>(edge / below * kHalfRange);
        tables.height[i] = static_cast<float>(std::exp(-0.5 * edge * edge));
        tables.width[i] = static_cast<float>(edge / kHalfRange);
    }
    return tables;
}

// A float in (0, 1), never 0: 23 bits of the step, centred in their interval, exact in a float.
float OpenUnit(RowEngine& engine)
{
    return (static_cast<float>(engine() >> 41) + 0.5f) * 0x1p-23f;
}
} // namespace

const ZigguratTables kZiggurat = BuildZiggurat();

float NormalOutsideRectangle(RowEngine& engine, uint64_t bits)
{
    // Every pass ends the draw with probability above 98 %, and the tail takes a pair with
    // probability above 87 %: 64 refusals in a row do not happen with this engine (odds below
    // 10^-56). The bounds make that a proof rather than a likelihood; a draw that reaches one
    // gives the value in hand.
    constexpr int kMaxPasses = 64;
    float x = 0.0f;
    for (int pass = 0; pass < kMaxPasses; ++pass)
    {
        const uint32_t layer = static_cast<uint32_t>(bits) & (kLayers - 1);
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        x = static_cast<float>(value) * kZiggurat.width[layer];
        if (magnitude < kZiggurat.inner[layer])
            return x;
        if (layer == 0)
        {
            // Marsaglia's tail: beyond the base's edge r, r + e1 / r accepted when 2 e2 >= e1^2 / r^2.
            const float start = static_cast<float>(kTailStart);
            float tail = 0.0f;
            float depth = 0.0f;
            int tries = 0;
            do
            {
                tail = -std::log(OpenUnit(engine)) / start;
                depth = -std::log(OpenUnit(engine));
            } while (depth + depth < tail * tail && ++tries < kMaxPasses);
            return value < 0 ? -(start + tail) : start + tail;
        }
        // The wedge between this layer's rectangle and the curve: a height under the layer's
        // step, kept when it falls under the density.
        const float y = kZiggurat.height[layer] + OpenUnit(engine) * (kZiggurat.height[layer - 1] - kZiggurat.height[layer]);
        if (y < std::exp(-0.5f * x * x))
            return x;
        bits = engine();
    }
    return x;
}
