/*
 * Applies a random run of mutations to one child's weights after checking that the configured type
 * is in range and that a custom type has a callback. Mutating continues while a fresh Random01
 * draw falls below mutationRate. Each round either sets one gene to a uniform draw, adds scaled
 * normal noise clamped to [-1, 1], or passes the weights and child to the custom callback.
 */
#include <cstdint>
#include <stdexcept>

#include "evolver/NetworkEvolver.h"

void NetworkEvolver::Mutate(Organism& child)
{
    const int8_t type = static_cast<int8_t>(config.mutationType);
    // Casting to int8_t lets a value outside the enum be caught here, before the switch.
    if (type < 0 || type > static_cast<int8_t>(MutationType::Custom))
    {
        throw std::runtime_error("Mutation type is incorrectly defined");
    }
    if (config.mutationType == MutationType::Custom && mutationCallback == nullptr)
    {
        throw std::runtime_error("Mutation callback cannot be nullptr when mutation type is custom");
    }

    float* genes = child.network.weights;
    const uint32_t count = child.network.weightCount;
    // A rate of 1 or more would continue forever: the run then ends after one mutation per gene.
    const uint32_t limit = config.mutationRate >= 1.0f ? count : UINT32_MAX;

    uint32_t done = 0;
    float u = Random01();
    // Each round continues with probability mutationRate. With a rate of 0.5, a first draw of 0.7
    // mutates nothing, and the expected number of mutations is 0.5 / (1 - 0.5) = 1.
    while (config.mutationRate > u && done < limit)
    {
        switch (config.mutationType)
        {
        case MutationType::Set:
        {
            // Below W - 1 on purpose: Set never reaches the last gene, unlike Add.
            const uint32_t gene = RandomIndex(count > 0 ? count - 1 : 0);
            genes[gene] = uniformDistribution(randomEngine);
            break;
        }
        case MutationType::Add:
        {
            const uint32_t gene = RandomIndex(count);
            // With gene 0.9, a normal draw of 0.5 and a scale of 0.4, the sum is 1.1, which is
            // then clamped to 1.
            float value = normalDistribution(randomEngine) * config.mutationScale + genes[gene];
            if (value > 1.0f)
            {
                value = 1.0f;
            }
            else if (value < -1.0f)
            {
                value = -1.0f;
            }
            genes[gene] = value;
            break;
        }
        case MutationType::Custom:
            // The callback runs once per round and may change any of the genes.
            mutationCallback(genes, &child);
            break;
        }
        ++done;
        u = Random01();
    }
}
