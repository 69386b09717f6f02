#pragma once

#include <cstdint>

// Rank-based shaping shared by the strategies: a candidate's weight depends on its rank only,
// and candidates of equal fitness share the average of their ranks' weights, so the update is
// the same whatever order ties arrive in (and all-equal fitnesses give every candidate one
// weight).

// Writes the indices 0..count-1 into order, best (highest fitness) first; equal fitnesses keep
// index order. fitness holds no NaN. Allocates nothing.
void RankBestFirst(const float* fitness, uint32_t count, uint32_t* order);

// weights[order[r]] = rankWeights[r], averaged over each run of equal fitnesses in order.
void WeightsByRank(const float* fitness, const uint32_t* order, const double* rankWeights,
                   uint32_t count, double* weights);
