#pragma once

#include <cstdint>
#include <vector>

#include "session/GenerationRecord.h"

// One run of a sweep or a comparison: the algorithm and the seed it ran with, and its rows, one
// per generation. The runs of one sweep have the same generations.
struct SeedRun
{
    uint32_t seed = 0;
    std::vector<GenerationRecord> rows;
    int algorithm = 0; // a Settings::algorithm value
};
