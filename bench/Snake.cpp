#include "bench/GameStepLoop.h"
#include "games/SnakeSystem.h"

// The snake steers towards the food and away from danger, so it grows and the body scans
// lengthen.
static void SnakeStepAndInputs(benchmark::State& state)
{
    SnakeSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    RunGameStepLoop<4, 3>(state, system, [](const float* inputs, float* outputs) {
        outputs[0] = inputs[1] > 0.5f ? -1.0f : (inputs[3] < 0.0f ? 1.0f : 0.0f);
        outputs[1] = inputs[2] > 0.5f ? -1.0f : 0.5f;
        outputs[2] = inputs[0] > 0.5f ? -1.0f : (inputs[3] > 0.0f ? 1.0f : 0.0f);
    });
}
BENCHMARK(SnakeStepAndInputs);
