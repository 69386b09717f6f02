#include "games/MinStdRandom.h"

void MinStdRandom::Seed(uint32_t seed)
{
    state = seed % kModulus;
    if (state == 0)
        state = 1;
}

uint32_t MinStdRandom::Next()
{
    state = static_cast<uint32_t>(static_cast<uint64_t>(state) * kMultiplier % kModulus);
    return state;
}

float MinStdRandom::UniformFloat()
{
    // Deliberately all in floats: the conversion of the largest states rounds up to 2^31,
    // so 1.0 is a possible result.
    const float x = static_cast<float>(Next());
    return (x - 1.0f) / 2147483648.0f;
}

uint32_t MinStdRandom::UniformInt(uint32_t a, uint32_t b)
{
    constexpr uint32_t kMax30 = 1073741823u; // 2^30 - 1
    const uint32_t n = b - a + 1u;
    // Both loops below end: a state is never 0 (Seed and every file check keep it in
    // [1, kModulus - 1]), and from any such state the engine visits every value of that range
    // once in kModulus - 1 steps, so a value that ends either loop (1 ends both) comes within
    // that many steps. In practice each loop passes about twice.
    auto next30 = [this]() {
        uint32_t x;
        do
            x = Next();
        while (x - 1u > kMax30);
        return x - 1u;
    };
    for (;;)
    {
        uint32_t r = 0;
        uint32_t m = 0;
        while (m < n - 1u)
        {
            r = r * (kMax30 + 1u) + next30();
            m = m * (kMax30 + 1u) + kMax30;
        }
        // The full 32-bit range wraps n to 0: every 32-bit value is then a fair result.
        if (n == 0u)
            return a + r;
        if (r / n < m / n || m % n == n - 1u)
            return a + r % n;
    }
}
