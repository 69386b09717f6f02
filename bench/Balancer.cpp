#include "bench/GameStepLoop.h"
#include "games/BalancerSystem.h"

// A bang-bang controller pushes under the leaning poles, so episodes last a while.
static void BalancerStepAndInputs(benchmark::State& state)
{
    BalancerSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    RunGameStepLoop<6, 1>(state, system, [](const float* inputs, float* outputs) {
        const float lean = inputs[1] + inputs[2] + 0.1f * (inputs[4] + inputs[5]);
        outputs[0] = lean > 0.0f ? 1.0f : 0.0f;
    });
}
BENCHMARK(BalancerStepAndInputs);
