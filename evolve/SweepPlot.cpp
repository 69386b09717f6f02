#include "evolve/SweepPlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "evolve/EvolveOptions.h"

namespace
{
// Thickness of one seed's line: under the median's, so that the summary stays in front.
constexpr float kSeedLineWeight = 0.6f;

// One value of a generation: its best fitness, or its held-out test (not a number without one).
using RowValue = float (*)(const GenerationRecord&);
float BestOf(const GenerationRecord& row)
{
    return row.maximum;
}
float TestOf(const GenerationRecord& row)
{
    return row.tested ? row.bestTest : NAN;
}

// Every generation's median, lowest and highest of one value across runs; not a number where no
// run has a finite value.
struct Spread
{
    std::vector<float> median, lowest, highest;
    bool any = false; // some generation has a finite value
};

// Median of values (sorted in place): the mean of the middle two for an even count.
float Median(std::vector<float>& values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5f * (values[middle - 1] + values[middle]);
}

Spread SpreadOf(std::span<const SeedRun* const> runs, size_t count, RowValue value)
{
    Spread spread{std::vector<float>(count, NAN), std::vector<float>(count, NAN), std::vector<float>(count, NAN), false};
    std::vector<float> column;
    for (size_t g = 0; g < count; ++g)
    {
        column.clear();
        for (const SeedRun* run : runs)
            if (const float v = value(run->rows[g]); std::isfinite(v))
                column.push_back(v);
        if (column.empty())
            continue;
        spread.median[g] = Median(column);
        spread.lowest[g] = column.front();
        spread.highest[g] = column.back();
        spread.any = true;
    }
    return spread;
}

// One algorithm's runs and what the picture draws of them.
struct Group
{
    int algorithm = 0;
    std::vector<const SeedRun*> runs;
    Spread best;
    Spread test;
    std::string bestLabel;
    std::string testLabel; // one algorithm's only: a comparison names the test with the best
};

std::vector<Group> GroupRuns(std::span<const SeedRun> runs, size_t count)
{
    std::vector<Group> groups;
    for (const SeedRun& run : runs)
    {
        auto group = std::find_if(groups.begin(), groups.end(), [&run](const Group& g) { return g.algorithm == run.algorithm; });
        if (group == groups.end())
        {
            group = groups.emplace(groups.end());
            group->algorithm = run.algorithm;
        }
        group->runs.push_back(&run);
    }
    for (Group& group : groups)
    {
        group.best = SpreadOf(group.runs, count, BestOf);
        group.test = SpreadOf(group.runs, count, TestOf);
        const std::string seeds = std::to_string(group.runs.size()) + " seeds";
        // A sweep of one algorithm keeps the labels it has always had. A comparison names each
        // algorithm once, its test in the same row: a row per line would hide the data.
        if (groups.size() == 1)
        {
            group.bestLabel = "Median best of " + seeds + " (band: lowest to highest)";
            group.testLabel = "Held-out test of the best: median (asterisks)";
        }
        else
        {
            group.bestLabel = std::string(AlgorithmName(group.algorithm)) + ": median best of " + seeds +
                              (group.test.any ? ", held-out test (asterisks)" : "");
        }
    }
    return groups;
}

// The fitness axis: from 0 (or below the lowest) to 1 (or above the highest), with a tenth of
// the span of room above, and below when it reaches under 0, as the single run's plot leaves.
void FitnessRange(std::span<const Group> groups, double& low, double& high)
{
    low = 0.0;
    high = 1.0;
    for (const Group& group : groups)
        for (const Spread* spread : {&group.best, &group.test})
            for (size_t g = 0; g < spread->lowest.size(); ++g)
                if (std::isfinite(spread->lowest[g]))
                {
                    low = std::min(low, static_cast<double>(spread->lowest[g]));
                    high = std::max(high, static_cast<double>(spread->highest[g]));
                }
    const double margin = 0.1 * (high - low);
    low -= low < 0.0 ? margin : 0.0;
    high += margin;
}
} // namespace

FitnessPicture DrawSweepPlot(std::span<const SeedRun> runs, const std::string& caption)
{
    const size_t count = runs.empty() ? 0 : runs.front().rows.size();
    const std::vector<Group> groups = GroupRuns(runs, count);
    const int points = static_cast<int>(count);
    const double first = count == 0 ? 1.0 : runs.front().rows.front().generation;

    // The medians first, so that algorithm k has the k-th colour; then the tests' medians and
    // the seeds' lines in their algorithm's colour.
    std::vector<Chart::Series> series;
    std::vector<Chart::Band> bands;
    for (size_t k = 0; k < groups.size(); ++k)
    {
        series.push_back({groups[k].bestLabel, groups[k].best.median.data(), points, first, 1.0});
        bands.push_back({groups[k].best.lowest.data(), groups[k].best.highest.data(), points, first, 1.0,
                         static_cast<int>(k)});
    }
    for (size_t k = 0; k < groups.size(); ++k)
    {
        if (!groups[k].test.any)
            continue;
        // One algorithm's test takes the next colour; several keep one colour per algorithm.
        const int colour = groups.size() == 1 ? 1 : static_cast<int>(k);
        series.push_back({groups[k].testLabel, groups[k].test.median.data(), points, first, 1.0,
                          Chart::Marker::Asterisk, Chart::kDefaultMarkerSize, colour, Chart::kLineWeight,
                          groups.size() == 1});
        bands.push_back({groups[k].test.lowest.data(), groups[k].test.highest.data(), points, first, 1.0, colour});
    }
    std::vector<std::vector<float>> seedLines;
    seedLines.reserve(runs.size());
    for (size_t k = 0; k < groups.size(); ++k)
        for (const SeedRun* run : groups[k].runs)
        {
            std::vector<float>& line = seedLines.emplace_back();
            for (const GenerationRecord& row : run->rows)
                line.push_back(row.maximum);
            series.push_back({"", line.data(), points, first, 1.0, Chart::Marker::None, Chart::kDefaultMarkerSize,
                              static_cast<int>(k), kSeedLineWeight, false});
        }

    double low = 0.0;
    double high = 1.0;
    FitnessRange(groups, low, high);
    Chart::Plot plot = GenerationPlot(groups.size() > 1 ? "Best Fitness by Algorithm" : "Best Fitness Across Seeds",
                                      caption, first, count == 0 ? first : runs.front().rows.back().generation, low,
                                      high);
    plot.series = series;
    plot.bands = bands;
    return DrawPicture(plot);
}
