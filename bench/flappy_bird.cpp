#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include "games/FlappyBirdSystem.h"

// One organism's step: Step then WriteInputs, as the evolver calls them. A simple autopilot
// keeps the bird alive through pipes; a finished episode restarts from the start pack.
static void FlappyBirdStepAndInputs(benchmark::State& state)
{
    FlappyBirdSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    std::unique_ptr<GameSystem::DataPack> pack(system.CreatePack());
    system.CopyPack(*pack, system.GetStartPack());

    float inputs[5];
    system.WriteInputs(*pack, inputs);
    float fitness = 0.0f;
    bool running = true;
    for (auto _ : state)
    {
        const float threshold = std::max(inputs[1] + 0.32f, inputs[1] + inputs[2] * 0.5f - 0.25f);
        const float output = inputs[3] < threshold && inputs[4] <= 0.0f ? 1.0f : 0.0f;
        system.Step(*pack, &output, fitness, running);
        system.WriteInputs(*pack, inputs);
        if (!running)
        {
            system.CopyPack(*pack, system.GetStartPack());
            system.WriteInputs(*pack, inputs);
            fitness = 0.0f;
            running = true;
        }
        benchmark::DoNotOptimize(inputs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FlappyBirdStepAndInputs);
