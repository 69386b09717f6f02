#include <memory>

#include <benchmark/benchmark.h>

#include "games/BalancerSystem.h"

// One organism's step: Step then WriteInputs, as the evolver calls them. A bang-bang controller
// pushes under the leaning poles, so episodes last a while; a finished episode restarts from
// the start pack.
static void BalancerStepAndInputs(benchmark::State& state)
{
    BalancerSystem system;
    MinStdRandom rng(12345u);
    system.ResetStartState(rng);
    std::unique_ptr<GameSystem::DataPack> pack(system.CreatePack());
    system.CopyPack(*pack, system.GetStartPack());

    float inputs[6];
    system.WriteInputs(*pack, inputs);
    float fitness = 0.0f;
    bool running = true;
    for (auto _ : state)
    {
        const float lean = inputs[1] + inputs[2] + 0.1f * (inputs[4] + inputs[5]);
        const float output = lean > 0.0f ? 1.0f : 0.0f;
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
BENCHMARK(BalancerStepAndInputs);
