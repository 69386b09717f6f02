#include "strategies/Ranking.h"

#include <algorithm>

void RankBestFirst(const float* fitness, uint32_t count, uint32_t* order)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        order[i] = i;
    }
    // The index decides ties, so the order is total and std::sort (which, unlike stable_sort,
    // takes no buffer) gives the one result on every library.
    std::sort(order, order + count, [fitness](uint32_t a, uint32_t b) {
        return fitness[a] > fitness[b] || (fitness[a] == fitness[b] && a < b);
    });
}

void WeightsByRank(const float* fitness, const uint32_t* order, const double* rankWeights,
                   uint32_t count, double* weights)
{
    uint32_t begin = 0;
    while (begin < count)
    {
        uint32_t end = begin + 1;
        double sum = rankWeights[begin];
        while (end < count && fitness[order[end]] == fitness[order[begin]])
        {
            sum += rankWeights[end];
            ++end;
        }
        const double shared = end - begin == 1 ? sum : sum / static_cast<double>(end - begin);
        for (uint32_t r = begin; r < end; ++r)
        {
            weights[order[r]] = shared;
        }
        begin = end;
    }
}
