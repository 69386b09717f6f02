/*
 * Builds the run's fitness chart as a picture. DrawFitnessPlot turns the rows into float series,
 * sizes the fitness axis with FitnessBounds and frames it with GenerationPlot, then DrawPicture
 * lays the plot out with the dark theme and draws it at the fixed image size. WritePlotFile
 * encodes the drawn picture as PNG into an open output file, then either commits or discards that
 * file, and returns one line for the user on failure.
 */
#include "evolve/FitnessPlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The workbench's bounds: both start at 0 and reach 1 beyond every extreme, and the axis adds a
// tenth. Kept in doubles so that fitness near the float limit still gives a finite axis;
// fitness that is not finite is left out.
void FitnessBounds(std::span<const GenerationRecord> rows, double& low, double& high)
{
    // Both bounds start at 0, so the axis always includes zero, and each finite extreme pushes
    // them one beyond itself. Example: maximum 5 and minimum 2 give plotMax 6 and plotMin 0, so
    // low is -1 and high is 6.6.
    double plotMax = 0.0;
    double plotMin = 0.0;
    for (const GenerationRecord& row : rows)
    {
        if (std::isfinite(row.maximum))
            plotMax = std::max(plotMax, row.maximum + 1.0);
        if (std::isfinite(row.minimum))
            plotMin = std::min(plotMin, row.minimum - 1.0);
        // Test and centre values count only in rows that have them, so an absent one cannot
        // stretch the axis.
        for (const auto& [shown, value] : {std::pair{row.tested, row.bestTest}, {row.hasCentre, row.centre}})
            if (shown && std::isfinite(value))
            {
                plotMax = std::max(plotMax, value + 1.0);
                plotMin = std::min(plotMin, value - 1.0);
            }
    }
    low = plotMin * 1.1 - 1.0;
    high = plotMax * 1.1;
}
} // namespace

FitnessPicture DrawFitnessPlot(std::span<const GenerationRecord> rows, const std::string& caption)
{
    // The series below are built from these vectors' data() pointers, so the vectors are kept
    // alive until the picture is drawn.
    const std::vector<float> average = FitnessSeries(rows, &GenerationRecord::average);
    const std::vector<float> maximum = FitnessSeries(rows, &GenerationRecord::maximum);
    const std::vector<float> minimum = FitnessSeries(rows, &GenerationRecord::minimum);
    // A generation without a test or a centre leaves a gap in its line; a run without any has
    // no such line.
    const std::vector<float> test = TestSeries(rows);
    const std::vector<float> centre = CentreSeries(rows);
    const int count = static_cast<int>(rows.size());
    // Each series starts at the first row's generation and steps by 1, which treats the rows as
    // consecutive generations. With no rows it starts at 1 with zero points.
    const double first = rows.empty() ? 1.0 : rows.front().generation;
    std::vector<Chart::Series> series = {
        {"Average", average.data(), count, first, 1.0},
        {"Maximum", maximum.data(), count, first, 1.0, Chart::Marker::Asterisk},
        {"Minimum", minimum.data(), count, first, 1.0},
    };
    if (!test.empty())
        series.push_back({"Test", test.data(), count, first, 1.0});
    if (!centre.empty())
        series.push_back({"Centre", centre.data(), count, first, 1.0});

    double low = 0.0;
    double high = 1.0;
    FitnessBounds(rows, low, high);
    // The generation axis spans the first row to the last; with no rows both ends are 1.
    Chart::Plot plot = GenerationPlot("Generation Fitness", caption, first, rows.empty() ? first : rows.back().generation,
                                      low, high);
    plot.series = series;
    return DrawPicture(plot);
}

Chart::Plot GenerationPlot(std::string_view title, std::string_view caption, double first, double last, double low,
                           double high)
{
    Chart::Plot plot;
    plot.title = title;
    plot.caption = caption;
    plot.xLabel = "Generation";
    plot.yLabel = "Fitness";
    plot.limitsGiven = true;
    plot.limits = {first, last, low, high};
    plot.wholeXTicks = true;
    return plot;
}

FitnessPicture DrawPicture(const Chart::Plot& plot)
{
    FitnessPicture result{Chart::CairoPicture(kPlotWidth, kPlotHeight, kPlotScale), Chart::Layout{}};
    Chart::ComputeLayout(plot, result.picture.Frame(), result.picture.Measure(), Chart::DarkTheme(), result.layout);
    result.picture.Draw(result.layout);
    return result;
}

std::string WritePlotFile(const FitnessPicture& picture, OutputFile& file)
{
    // If encoding succeeded, or the file recorded a write error, the file's own Commit gives the
    // result, so a failed write carries the system's reason. Only a pure encoding fault discards
    // the file and reports the encoder's text.
    std::string error = WritePng(picture, file.stream);
    if (error.empty() || file.writeError != 0)
        error = file.Commit();
    else
    {
        error = "cannot encode the image \"" + file.path + "\": " + error;
        file.Discard();
    }
    return error.empty() ? error : "--plot: " + error;
}

std::string WritePng(const FitnessPicture& plot, std::FILE* stream)
{
    return plot.picture.WritePng(stream);
}
