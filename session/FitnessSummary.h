#pragma once

#include <cstdint>

#include "evolver/NetworkEvolver.h"

// The fitness statistics of the current population, 32-bit floats over organisms in index
// order: the part of a generation's record (session/GenerationRecord.h) that the population
// alone gives.
struct FitnessSummary
{
    float average = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
    uint32_t bestSteps = 0; // steps the best organism (FindBestOrganism) lived in its episode,
                            // 1 to the evolver's maxSteps
};

FitnessSummary SummariseFitness(const NetworkEvolver& evolver);

// The best organism of count: the highest fitness, the lowest index on ties; a not-a-number
// fitness never wins (0 when every fitness is one). The organism "Best" previews.
uint32_t FindBestOrganism(const Organism* organisms, uint32_t count);
