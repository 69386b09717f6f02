/*
 * Times FlappyBirdSystem's step-and-inputs loop from a seeded start, driven by a fixed-rule
 * autopilot.
 */
#include <algorithm>

#include "bench/GameStepLoop.h"
#include "games/FlappyBirdSystem.h"

// A simple autopilot keeps the bird alive through pipes.
static void FlappyBirdStepAndInputs(benchmark::State& state)
{
    FlappyBirdSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    RunGameStepLoop<5, 1>(state, system, [](const float* inputs, float* outputs) {
        // The threshold is the higher of two offsets from inputs[1].
        const float threshold = std::max(inputs[1] + 0.32f, inputs[1] + inputs[2] * 0.5f - 0.25f);
        outputs[0] = inputs[3] < threshold && inputs[4] <= 0.0f ? 1.0f : 0.0f;
    });
}
BENCHMARK(FlappyBirdStepAndInputs);
