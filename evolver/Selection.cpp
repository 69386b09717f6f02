#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "evolver/NetworkEvolver.h"

namespace
{
// The smallest positive value Random01() can return: ((-1 + 2^-24) + 1) x 0.5.
constexpr float kSmallestRandom01 = 0x1p-25f;
// Rejections after which a Proportional pick checks that it can still end.
constexpr uint32_t kStubbornPick = 1024;
} // namespace

Organism& NetworkEvolver::SelectProportional(float offset)
{
    const float best = organisms[ranking[0]].fitness;
    const float inverse = 1.0f / (offset + best);
    // Candidates are drawn below N - 1 on purpose: the last organism of the array is never one.
    const uint32_t candidateBound = generationSize > 0 ? generationSize - 1 : 0;

    uint32_t rejections = 0;
    for (;;)
    {
        Organism& candidate = organisms[RandomIndex(candidateBound)];
        const float u = Random01();
        if (!(u > (offset + candidate.fitness) * inverse))
        {
            return candidate;
        }

        // When every candidate sits at the lowest fitness and only the excluded last organism
        // is above it, no draw but an exact 0 would ever accept: the pick would spin for some
        // 10^8 draws. It then takes the candidate in hand, as it does when all are equal.
        if (++rejections == kStubbornPick)
        {
            bool canAccept = false;
            const uint32_t candidateCount = std::max(candidateBound, 1u);
            for (uint32_t i = 0; i < candidateCount && !canAccept; ++i)
            {
                const float ratio = (offset + organisms[i].fitness) * inverse;
                canAccept = std::isnan(ratio) || ratio >= kSmallestRandom01;
            }
            if (!canAccept)
            {
                return candidate;
            }
        }
    }
}

Organism& NetworkEvolver::SelectRanked(float step)
{
    const float u = Random01();
    float sum = 0.0f;
    for (uint32_t r = 0; r < generationSize; ++r)
    {
        sum += static_cast<float>(generationSize - r) * step;
        // A float sum compared with >= on purpose; rounding may leave it short after the last
        // rank, which then falls to the worst organism below.
        if (sum >= u)
        {
            return organisms[ranking[r]];
        }
    }
    return organisms[ranking[generationSize - 1]];
}

void NetworkEvolver::SelectTournament(Organism*& parentA, Organism*& parentB)
{
    const uint32_t candidateBound = generationSize > 0 ? generationSize - 1 : 0;
    const uint32_t candidates = std::max(config.tournamentSize, 1u);

    // The candidates are scanned in the order they are drawn. Best and second both start as
    // the first candidate with a recorded fitness of 0 (whatever its own fitness), so a
    // negative candidate never displaces them, and among equals the later candidate wins.
    Organism* best = nullptr;
    Organism* second = nullptr;
    float bestFitness = 0.0f;
    float secondFitness = 0.0f;
    for (uint32_t c = 0; c < candidates; ++c)
    {
        Organism* candidate = &organisms[RandomIndex(candidateBound)];
        if (c == 0)
        {
            best = candidate;
            second = candidate;
        }
        if (candidate->fitness >= bestFitness)
        {
            second = best;
            secondFitness = bestFitness;
            best = candidate;
            bestFitness = candidate->fitness;
        }
        else if (candidate->fitness > secondFitness)
        {
            second = candidate;
            secondFitness = candidate->fitness;
        }
    }
    parentA = best;
    parentB = second;
}

Organism& NetworkEvolver::SelectCustom()
{
    Organism* parent = nullptr;
    selectionCallback(organisms, &parent);
    const std::less<const Organism*> before;
    if (parent == nullptr || before(parent, organisms) ||
        !before(parent, organisms + generationSize))
    {
        throw std::runtime_error("Selection callback must choose an organism of the population");
    }
    return *parent;
}
