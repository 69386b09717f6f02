#pragma once

#include "evolver/NetworkEvolver.h"

// The fitness statistics of the current population that the workbench plots and the headless
// runner prints after each generation: 32-bit floats, organisms in index order.
struct FitnessSummary
{
    float average = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

FitnessSummary SummariseFitness(const NetworkEvolver& evolver);
