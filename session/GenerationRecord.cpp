/*
 * Turns the list of generation records into what a run reports and charts: the record with the
 * highest maximum, and float series of one field in record order. TestSeries and CentreSeries
 * share one helper. It puts not-a-number wherever a record lacks the optional value, and it
 * returns an empty series until at least one record has a real value.
 */
#include "session/GenerationRecord.h"

#include <algorithm>
#include <cmath>

const GenerationRecord& BestRecord(std::span<const GenerationRecord> records)
{
    // The scan starts at the first record and moves only on a strictly greater maximum, so with
    // maxima 3, 5, 5 the second record wins; front() needs a non-empty span.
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

namespace
{
// The value of every record that has one (present), not a number for the others; empty while no
// record has a value that is a number.
std::vector<float> OptionalSeries(std::span<const GenerationRecord> records, bool GenerationRecord::*present,
                                  float GenerationRecord::*value)
{
    const auto hasValue = [&](const GenerationRecord& record) { return record.*present && !std::isnan(record.*value); };
    if (std::none_of(records.begin(), records.end(), hasValue))
        return {};
    std::vector<float> series;
    series.reserve(records.size());
    for (const GenerationRecord& record : records)
        series.push_back(record.*present ? record.*value : NAN);
    return series;
}
} // namespace

std::vector<float> TestSeries(std::span<const GenerationRecord> records)
{
    return OptionalSeries(records, &GenerationRecord::tested, &GenerationRecord::bestTest);
}

std::vector<float> CentreSeries(std::span<const GenerationRecord> records)
{
    return OptionalSeries(records, &GenerationRecord::hasCentre, &GenerationRecord::centre);
}
