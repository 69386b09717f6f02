#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "evolver/NetworkEvolver.h"

namespace
{
// Parent A's share of an arithmetic-proportional child: its fraction of the two fitnesses, or a
// half when either is negative or the two leave no ratio.
float ShareOfA(float fitnessA, float fitnessB)
{
    if (fitnessA < 0.0f || fitnessB < 0.0f)
    {
        return 0.5f;
    }
    const float share = fitnessA / (fitnessB + fitnessA);
    // Both fitnesses 0 (or both infinite) leave no ratio: the parents count equally.
    return std::isnan(share) ? 0.5f : share;
}
} // namespace

void NetworkEvolver::Crossover(Organism& child, const Organism& parentA, const Organism& parentB)
{
    float* genes = child.network.weights;
    const float* genesA = parentA.network.weights;
    const float* genesB = parentB.network.weights;
    const uint32_t count = child.network.weightCount;
    // Cuts are drawn below W - 1 on purpose: a cut never lands on the last gene.
    const uint32_t cutBound = count > 0 ? count - 1 : 0;

    switch (config.crossoverType)
    {
    case CrossoverType::Uniform:
        for (uint32_t i = 0; i < count; ++i)
        {
            if (Random01() > 0.5f)
            {
                genes[i] = genesB[i];
            }
        }
        break;
    case CrossoverType::Point:
    {
        const uint32_t cut = RandomIndex(cutBound);
        for (uint32_t i = cut; i < count; ++i)
        {
            genes[i] = genesB[i];
        }
        break;
    }
    case CrossoverType::TwoPoint:
    {
        const uint32_t first = RandomIndex(cutBound);
        const uint32_t second = RandomIndex(cutBound);
        const uint32_t end = std::max(first, second);
        for (uint32_t i = std::min(first, second); i < end; ++i)
        {
            genes[i] = genesB[i];
        }
        break;
    }
    case CrossoverType::Arithmetic:
        for (uint32_t i = 0; i < count; ++i)
        {
            genes[i] = (genesB[i] + genesA[i]) * 0.5f;
        }
        break;
    case CrossoverType::ArithmeticProportional:
    {
        const float share = ShareOfA(parentA.fitness, parentB.fitness);
        for (uint32_t i = 0; i < count; ++i)
        {
            genes[i] = (1.0f - share) * genesB[i] + share * genesA[i];
        }
        break;
    }
    case CrossoverType::Custom:
        if (crossoverCallback == nullptr)
        {
            throw std::runtime_error(
                "Crossover callback cannot be nullptr when crossover type is custom");
        }
        crossoverCallback(genes, &parentA, &parentB, genesA, genesB);
        break;
    default:
        throw std::runtime_error("Crossover type is incorrectly defined");
    }
}
