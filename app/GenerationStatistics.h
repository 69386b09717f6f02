#pragma once

#include <mutex>
#include <vector>

#include "session/GenerationRecord.h"

// The fitness statistics of the run shown in the window: one record per finished generation,
// oldest first (entry k is generation k + 1), and the bounds of the "Generation Fitness" plot
// that the organism grid of "Test" colours by.
//
// Threads. Appended by the run thread (Record), read by the GUI thread (the plot, the grid),
// cleared when the population is rebuilt or reset, replaced by "Open run". Every access, reads
// included, holds mutex: a growing array may move.
struct GenerationStatistics
{
    std::mutex mutex;
    std::vector<GenerationRecord> generations;
    float plotMaxFitness = 0.0f; // running upper bound of the fitness axis: >= every maximum + 1, >= 0
    float plotMinFitness = 0.0f; // running lower bound: <= every minimum - 1, <= 0

    // Appends record (RunNextGeneration's: the average, maximum and minimum fitness, the best
    // organism's steps and the held-out test's mean when one ran) and widens the plot bounds,
    // under mutex. Run thread.
    void Record(const GenerationRecord& record);
    // Raises plotMaxFitness and lowers plotMinFitness to take in the record's maximum + 1,
    // minimum - 1 and test result +- 1. The caller holds mutex.
    void WidenPlotBounds(const GenerationRecord& record);
    // No generations, bounds 0, under mutex.
    void Clear();
};
