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
    for (const auto& [shown, value] : {std::pair{record.tested, record.bestTest}, {record.hasCentre, record.centre}})
        if (shown && !std::isnan(value))
        {
            plotMaxFitness = std::max(plotMaxFitness, value + 1.0f);
            plotMinFitness = std::min(plotMinFitness, value - 1.0f);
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
