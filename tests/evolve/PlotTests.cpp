/*
 * Checks the fitness chart at two levels: the layout that DrawFitnessPlot returns, and the PNG
 * that WritePng makes from it. Each test builds generation rows, draws them, then checks series
 * names, markers, axis bounds, ticks and the gaps in the layout. The pixel tests encode into a
 * memory stream, decode with stb_image, and compare the colour found under layout points with each
 * series' colour. Rows keeps fitness flat at 100, 50 and 0, so every line is level and their order
 * is known.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <stb_image.h>

#include "evolve/FitnessPlot.h"

namespace
{
// An RGB image decoded from the PNG that WritePng encodes.
struct Decoded
{
    // Left at zero when the PNG fails to decode, so size checks on a bad image fail.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // The image pixel under a point of the layout.
    const unsigned char* At(Chart::Vec2 point) const
    {
        // Lines run through the centres of layout pixels.
        const int x = static_cast<int>((point.x + 0.5f) * kPlotScale);
        // Layout units are scaled by kPlotScale and truncated; the point must lie inside the
        // image, since the index is not checked.
        const int y = static_cast<int>((point.y + 0.5f) * kPlotScale);
        // Pixels are stored row by row, three bytes each, so pixel (x, y) starts at byte (y *
        // width + x) * 3.
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }

    // All three channels must each differ from the colour by no more than tolerance.
    bool Near(Chart::Vec2 point, Chart::Colour colour, int tolerance = 24) const
    {
        const unsigned char* pixel = At(point);
        return std::abs(pixel[0] - colour.r) <= tolerance && std::abs(pixel[1] - colour.g) <= tolerance &&
               std::abs(pixel[2] - colour.b) <= tolerance;
    }
};

Decoded EncodeAndDecode(const FitnessPicture& plot)
{
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream sets buffer and size only on flush or close, so they are read only after
    // fclose below.
    std::FILE* stream = open_memstream(&buffer, &size);
    Decoded decoded;
    EXPECT_EQ(WritePng(plot, stream), "");
    std::fclose(stream);
    int channels = 0;
    // Asking for 3 channels makes stb convert any PNG colour type to packed RGB, the layout that
    // At expects.
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<unsigned char*>(buffer), static_cast<int>(size),
                                                  &decoded.width, &decoded.height, &channels, 3);
    // The memstream buffer belongs to the caller and is no longer needed once decoded.
    std::free(buffer);
    if (pixels == nullptr)
    {
        ADD_FAILURE() << "the PNG does not decode: " << stbi_failure_reason();
        return decoded;
    }
    // Copied into the vector so that stb's own allocation can be freed at once.
    decoded.rgb.assign(pixels, pixels + static_cast<size_t>(decoded.width) * decoded.height * 3);
    stbi_image_free(pixels);
    return decoded;
}

// Generations are numbered from 1, with maximum 100, average 50 and minimum 0 in every row, so
// each series is a flat line.
std::vector<GenerationRecord> Rows(int count)
{
    std::vector<GenerationRecord> rows;
    for (int i = 1; i <= count; ++i)
    {
        GenerationRecord row;
        row.generation = static_cast<uint32_t>(i);
        row.maximum = 100.0f;
        row.average = 50.0f;
        row.minimum = 0.0f;
        rows.push_back(row);
    }
    return rows;
}

// The point of series s halfway between its points i and i + 1.
Chart::Vec2 Between(const Chart::Layout& layout, int s, int i)
{
    // A series' points lie contiguously in layout.points from firstPoint; i + 1 must be below the
    // series' count.
    const Chart::Vec2* points = layout.points.data() + layout.series[s].firstPoint;
    return {0.5f * (points[i].x + points[i + 1].x), 0.5f * (points[i].y + points[i + 1].y)};
}
} // namespace

TEST(FitnessPlot, ThreeSeriesWithinTheWorkbenchsBoundsAndHigherFitnessHigher)
{
    const FitnessPicture plot = DrawFitnessPlot(Rows(10), "test");
    const Chart::Layout& layout = plot.layout;
    ASSERT_EQ(layout.series.size(), 3u);
    const char* const names[] = {"Average", "Maximum", "Minimum"};
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(layout.Text(layout.series[s].name), names[s]);
        EXPECT_EQ(layout.series[s].count, 10);
        EXPECT_EQ(layout.series[s].marker, s == 1 ? Chart::Marker::Asterisk : Chart::Marker::None);
    }
    EXPECT_EQ(layout.Text(layout.title), "Generation Fitness");
    EXPECT_EQ(layout.Text(layout.caption), "test");
    // Generations 1 to 10; fitness from (0 - 1) x 1.1 - 1 to (100 + 1) x 1.1.
    EXPECT_DOUBLE_EQ(layout.shown.xMin, 1.0);
    EXPECT_DOUBLE_EQ(layout.shown.xMax, 10.0);
    EXPECT_DOUBLE_EQ(layout.shown.yMin, -2.1);
    EXPECT_DOUBLE_EQ(layout.shown.yMax, 111.1);

    // Layout y grows downward, so the fittest line has the smallest y; 50 lies halfway between 100
    // and 0, so the average sits midway on screen.
    const float average = Between(layout, 0, 6).y, maximum = Between(layout, 1, 6).y, minimum = Between(layout, 2, 6).y;
    EXPECT_LT(maximum, average);
    EXPECT_LT(average, minimum);
    EXPECT_NEAR(average, 0.5f * (maximum + minimum), 0.01f);
}

TEST(FitnessPlot, PngDecodesAtItsSizeWithTheSeriesWhereTheLayoutPutsThem)
{
    const FitnessPicture plot = DrawFitnessPlot(Rows(30), "Racer - population 100, hidden 10, seed 1");
    const Decoded image = EncodeAndDecode(plot);
    ASSERT_EQ(image.width, kPlotWidth);
    ASSERT_EQ(image.height, kPlotHeight);

    const Chart::Layout& layout = plot.layout;
    // Midway between points in the right half, clear of the legend and of the markers.
    for (int s = 0; s < 3; ++s)
        for (int i : {18, 24, 28})
            EXPECT_TRUE(image.Near(Between(layout, s, i), layout.series[s].colour)) << "series " << s << " point " << i;
    // Away from the lines, the data area's own colour: no series drawn elsewhere.
    const Chart::Vec2 empty{Between(layout, 0, 24).x, 0.5f * (Between(layout, 0, 24).y + Between(layout, 2, 24).y)};
    // Halfway between the average and minimum lines, about fitness 25; the wider tolerance of 60
    // demands that no series colour is even roughly there.
    for (const Chart::SeriesLayout& series : layout.series)
        EXPECT_FALSE(image.Near(empty, series.colour, 60));
    // The legend's swatches in the series colours.
    for (const Chart::SeriesLayout& series : layout.series)
    {
        // The 0.5 is subtracted because At adds half a pixel; the swatch box is in edge
        // coordinates, not pixel centres.
        const Chart::Vec2 centre{0.5f * (series.swatch.min.x + series.swatch.max.x) - 0.5f,
                                 0.5f * (series.swatch.min.y + series.swatch.max.y) - 0.5f};
        EXPECT_TRUE(image.Near(centre, series.colour, 2));
    }
}

TEST(FitnessPlot, ASingleGenerationShowsAsADotAndTicksCountWholeGenerations)
{
    const FitnessPicture plot = DrawFitnessPlot(Rows(1), "one");
    const Decoded image = EncodeAndDecode(plot);
    const Chart::Layout& layout = plot.layout;
    // One generation gives each series a single point and no segment, so the test checks that
    // something is drawn at it.
    const Chart::Vec2 average = layout.points[layout.series[0].firstPoint];
    EXPECT_TRUE(image.Near(average, layout.series[0].colour)) << "a single generation must still be visible";
    for (const Chart::Tick& tick : layout.xTicks)
        EXPECT_EQ(tick.value, std::round(tick.value)) << "no fractions of a generation";

    const FitnessPicture three = DrawFitnessPlot(Rows(3), "three");
    std::vector<std::string> labels;
    for (const Chart::Tick& tick : three.layout.xTicks)
        labels.emplace_back(three.layout.Text(tick.label));
    // With three generations the ticks land exactly on 1, 2 and 3.
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(FitnessPlot, ExtremeOrNonFiniteFitnessKeepsTheAxesFinite)
{
    std::vector<GenerationRecord> rows = Rows(5);
    rows[1].maximum = std::numeric_limits<float>::max();
    rows[2].minimum = -std::numeric_limits<float>::max();
    rows[3].average = std::numeric_limits<float>::quiet_NaN();
    rows[4].maximum = std::numeric_limits<float>::infinity();
    const FitnessPicture plot = DrawFitnessPlot(rows, "extreme");
    const Chart::Limits& shown = plot.layout.shown;
    EXPECT_TRUE(std::isfinite(shown.yMin) && std::isfinite(shown.yMax));
    // The bounds are held as doubles, so 1.1 times the largest float stays finite; the infinity
    // and NaN rows must not push them to infinity.
    EXPECT_GE(shown.yMax, 1.1 * std::numeric_limits<float>::max());
    EXPECT_LE(shown.yMin, -1.1 * std::numeric_limits<float>::max());
    EXPECT_FALSE(plot.layout.yTicks.empty());
    const Decoded image = EncodeAndDecode(plot);
    EXPECT_EQ(image.width, kPlotWidth);
}

TEST(FitnessPlot, AStreamThatCannotBeWrittenGivesTheReason)
{
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    // A stream opened for reading refuses writes, and the message is exactly the system's text for
    // EBADF.
    EXPECT_EQ(WritePng(DrawFitnessPlot(Rows(3), "x"), readOnly), std::strerror(EBADF));
    std::fclose(readOnly);
}

TEST(FitnessPlot, AHeldOutTestIsAFourthSeriesThatWidensTheBounds)
{
    std::vector<GenerationRecord> rows = Rows(5);
    for (GenerationRecord& row : rows)
    {
        row.tested = true;
        row.bestTest = 150.0f;
    }
    rows[2].tested = false; // a generation without a test leaves a gap, not a zero
    const FitnessPicture plot = DrawFitnessPlot(rows, "test");
    const Chart::Layout& layout = plot.layout;
    ASSERT_EQ(layout.series.size(), 4u);
    EXPECT_EQ(layout.Text(layout.series[3].name), "Test");
    // The test's 150 exceeds the maximum of 100, so the top becomes (150 + 1) x 1.1 = 166.1.
    EXPECT_DOUBLE_EQ(layout.shown.yMax, 151.0 * 1.1);
    const Chart::Vec2* test = layout.points.data() + layout.series[3].firstPoint;
    const Chart::Vec2* maximum = layout.points.data() + layout.series[1].firstPoint;
    EXPECT_LT(test[0].y, maximum[0].y);
    // Row 2 has no test, so its point is NaN, which leaves a gap in the line.
    EXPECT_TRUE(std::isnan(test[2].y));

    // Without any tested row, no fourth series appears.
    EXPECT_EQ(DrawFitnessPlot(Rows(5), "test").layout.series.size(), 3u);
}

// An evolution strategy's run adds its centre as the last series, after a held-out test's; its
// values widen the bounds as the test's do.
TEST(FitnessPlot, AStrategysCentreIsTheLastSeries)
{
    for (const bool tested : {false, true})
    {
        SCOPED_TRACE(tested ? "with a held-out test" : "without a test");
        std::vector<GenerationRecord> rows = Rows(4);
        for (GenerationRecord& row : rows)
        {
            row.tested = tested;
            row.bestTest = 20.0f;
            row.hasCentre = true;
            row.centre = -40.0f;
        }
        const FitnessPicture plot = DrawFitnessPlot(rows, "test");
        const Chart::Layout& layout = plot.layout;
        ASSERT_EQ(layout.series.size(), tested ? 5u : 4u);
        EXPECT_EQ(layout.Text(layout.series.back().name), "Centre");
        // A centre of -40 falls below the minimum of 0, so the bottom becomes (-40 - 1) x 1.1 - 1
        // = -46.1.
        EXPECT_DOUBLE_EQ(layout.shown.yMin, -41.0 * 1.1 - 1.0);
    }
}
