#pragma once

#include <memory>

#include <benchmark/benchmark.h>

#include "games/GameSystem.h"

// Times one organism's step as the evolver makes it, Step then WriteInputs, with a hand-written
// controller standing in for the network; a finished episode restarts from the start pack.
// control(inputs, outputs) writes the outputs from the current inputs.
template <int InputCount, int OutputCount, typename Control>
void RunGameStepLoop(benchmark::State& state, GameSystem& system, Control control)
{
    std::unique_ptr<GameSystem::DataPack> pack(system.CreatePack());
    system.CopyPack(*pack, system.GetStartPack());

    float inputs[InputCount];
    float outputs[OutputCount] = {};
    system.WriteInputs(*pack, inputs);
    float fitness = 0.0f;
    bool running = true;
    for (auto _ : state)
    {
        control(inputs, outputs);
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
