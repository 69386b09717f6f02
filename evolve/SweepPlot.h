#pragma once

#include <span>
#include <string>

#include "evolve/FitnessPlot.h"
#include "evolve/SeedRun.h"

// The picture of a sweep or a comparison: per algorithm, in the order its runs first appear and
// in a colour of its own, every generation's best fitness across the seeds as the median's line
// over a band from the lowest to the highest, with each seed's own best as a thin line. Runs with
// a held-out test add, per algorithm, the median of the best organism's test (asterisks) over its
// own band (in a colour of its own when there is one algorithm). The legend names each
// algorithm's lines; the runs have the same generations.
FitnessPicture DrawSweepPlot(std::span<const SeedRun> runs, const std::string& caption);
