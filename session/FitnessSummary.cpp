/*
 * Reduces the population's fitness values to an average, a maximum and a minimum in one pass, and
 * takes the best organism's step count from FindBestOrganism, which skips not-a-number fitness.
 */
#include "session/FitnessSummary.h"

#include <cmath>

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
    // The best is chosen separately because maximum may be not-a-number, which FindBestOrganism
    // never picks.
    const uint32_t best = FindBestOrganism(evolver.organisms, evolver.generationSize);
    // An empty population has no organism to index, so its step count is 0.
    const uint32_t bestSteps = evolver.generationSize == 0 ? 0u : evolver.organisms[best].steps;
    return {sum / static_cast<float>(evolver.generationSize), maximum, minimum, bestSteps};
}

uint32_t FindBestOrganism(const Organism* organisms, uint32_t count)
{
    int64_t best = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float fitness = organisms[i].fitness;
        if (std::isnan(fitness))
            continue;
        // Strict greater-than keeps the lowest index on ties.
        if (best < 0 || fitness > organisms[best].fitness)
            best = i;
    }
    return best < 0 ? 0u : static_cast<uint32_t>(best);
}
