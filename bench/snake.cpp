#include <memory>

#include <benchmark/benchmark.h>

#include "games/SnakeSystem.h"

// One organism's step: Step then WriteInputs, as the evolver calls them. The snake steers
// towards the food and away from danger, so it grows and the body scans lengthen; a finished
// episode restarts from the start pack.
static void SnakeStepAndInputs(benchmark::State& state)
{
    SnakeSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    std::unique_ptr<GameSystem::DataPack> pack(system.CreatePack());
    system.CopyPack(*pack, system.GetStartPack());

    float inputs[4];
    float outputs[3];
    system.WriteInputs(*pack, inputs);
    float fitness = 0.0f;
    bool running = true;
    for (auto _ : state)
    {
        outputs[0] = inputs[1] > 0.5f ? -1.0f : (inputs[3] < 0.0f ? 1.0f : 0.0f);
        outputs[1] = inputs[2] > 0.5f ? -1.0f : 0.5f;
        outputs[2] = inputs[0] > 0.5f ? -1.0f : (inputs[3] > 0.0f ? 1.0f : 0.0f);
        system.Step(*pack, outputs, fitness, running);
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
BENCHMARK(SnakeStepAndInputs);
