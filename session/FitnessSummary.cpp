#include "session/FitnessSummary.h"

FitnessSummary SummariseFitness(const NetworkEvolver& evolver)
{
    // "Not greater" rather than "at most", deliberately: a not-a-number fitness replaces the
    // extreme found so far.
    float minimum = 1e10f;
    float maximum = -1e10f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const float fitness = evolver.organisms[i].fitness;
        if (!(fitness > minimum))
            minimum = fitness;
        if (!(maximum > fitness))
            maximum = fitness;
        sum = fitness + sum;
    }
    return {sum / static_cast<float>(evolver.generationSize), maximum, minimum};
}
