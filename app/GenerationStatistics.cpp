/*
 * Keeps one fitness record per generation plus the plot's running bounds. Record appends under the
 * mutex and widens the bounds through WidenPlotBounds, which expects the caller to already hold
 * that lock. Clear empties both.
 */
#include "app/GenerationStatistics.h"

#include <algorithm>
#include <cmath>

void GenerationStatistics::Record(const GenerationRecord& record)
{
    std::lock_guard<std::mutex> lock(mutex);
    generations.push_back(record);
    WidenPlotBounds(record);
}

void GenerationStatistics::WidenPlotBounds(const GenerationRecord& record)
{
    // Only a tested record with a number for its test mean widens the bounds. For example,
    // bestTest 5 raises plotMaxFitness to at least 6.
    if (record.tested && !std::isnan(record.bestTest))
    {
        plotMaxFitness = std::max(plotMaxFitness, record.bestTest + 1.0f);
        plotMinFitness = std::min(plotMinFitness, record.bestTest - 1.0f);
    }
    plotMaxFitness = std::max(plotMaxFitness, record.maximum + 1.0f);
    plotMinFitness = std::min(plotMinFitness, record.minimum - 1.0f);
}

void GenerationStatistics::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    generations.clear();
    plotMaxFitness = 0.0f;
    plotMinFitness = 0.0f;
}
