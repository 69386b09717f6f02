#include "session/GenerationRecord.h"

#include <algorithm>
#include <cmath>

const GenerationRecord& BestRecord(std::span<const GenerationRecord> records)
{
    const GenerationRecord* best = &records.front();
    for (const GenerationRecord& record : records)
        if (record.maximum > best->maximum)
            best = &record;
    return *best;
}

std::vector<float> FitnessSeries(std::span<const GenerationRecord> records, float GenerationRecord::*field)
{
    std::vector<float> series;
    series.reserve(records.size());
    for (const GenerationRecord& record : records)
        series.push_back(record.*field);
    return series;
}

std::vector<float> TestSeries(std::span<const GenerationRecord> records)
{
    const auto hasResult = [](const GenerationRecord& record) { return record.tested && !std::isnan(record.bestTest); };
    if (std::none_of(records.begin(), records.end(), hasResult))
        return {};
    std::vector<float> series;
    series.reserve(records.size());
    for (const GenerationRecord& record : records)
        series.push_back(record.tested ? record.bestTest : NAN);
    return series;
}

std::vector<float> CentreSeries(std::span<const GenerationRecord> records)
{
    if (std::none_of(records.begin(), records.end(), [](const GenerationRecord& record) { return record.hasCentre; }))
        return {};
    std::vector<float> series;
    series.reserve(records.size());
    for (const GenerationRecord& record : records)
        series.push_back(record.hasCentre ? record.centre : NAN);
    return series;
}
