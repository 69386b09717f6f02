#pragma once

#include <cmath>

#include <cstdint>

#include "evolver/NetworkEvolver.h"

// The fitness statistics of the current population that the workbench plots and the headless
// runner prints after each generation: 32-bit floats, organisms in index order.
struct FitnessSummary
{
    float average = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
    uint32_t bestSteps = 0; // steps the best organism (FindBestOrganism) lived in its episode,
                            // 1 to the evolver's maxSteps; 0 when not known (a run file
                            // written before it was kept)
    float bestTest = NAN;   // the best organism's mean fitness on the held-out start states;
                            // not a number for a generation run without a test
};

FitnessSummary SummariseFitness(const NetworkEvolver& evolver);

// The best organism of count: the highest fitness, the lowest index on ties; a not-a-number
// fitness never wins (0 when every fitness is one). The organism "Best" previews.
uint32_t FindBestOrganism(const Organism* organisms, uint32_t count);
