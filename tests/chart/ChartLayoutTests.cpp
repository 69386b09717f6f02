/*
 * Checks the layout that ComputeLayout builds from a Plot, a frame, a text measure and a theme,
 * without drawing anything. A monospaced measure makes every text width a known count of
 * characters. Each test builds a Plot, often through Limited so that the shown range is fixed, and
 * lays it out in one frame. It then compares points, band outlines, ticks, labels and the legend
 * box with ToPixel or with the data area's edges. The last tests check marker strokes, the CIE76
 * distance between series colours and from the background, and the cairo picture's text measure
 * and PNG error text.
 */
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/CairoChart.h"
#include "chart/ChartLayout.h"

namespace
{
    using namespace Chart;

    // Text of a fixed width per character, as a monospaced font measures it.
    constexpr float kCharWidth = 7.0f;
    // Line height reported by the measure. Tests add it to a label's top to find its bottom, and
    // the title test builds a row of 17 pixels from it.
    constexpr float kLineHeight = 13.0f;

    // Width callback for TextMeasure. It ignores its context and gives 7 pixels per byte, so "100"
    // measures 21 and every label's width follows from its length alone.
    float FixedWidth(void*, const char* text, const char* textEnd)
    {
        return kCharWidth * static_cast<float>(textEnd - text);
    }

    // Measure passed to every layout; its null context is what FixedWidth receives and ignores.
    const TextMeasure kMeasure{kLineHeight, FixedWidth, nullptr};
    // A 600 x 400 frame from (100, 50) to (700, 450). Because it is offset from the origin, a
    // position taken from zero instead of from the frame's corner fails the checks.
    const Rect kFrame{{100.0f, 50.0f}, {700.0f, 450.0f}};

    // Lays plot out in kFrame with the dark theme into a fresh Layout and returns it by value.
    Layout LayOut(const Plot& plot)
    {
        Layout layout;
        ComputeLayout(plot, kFrame, kMeasure, DarkTheme(), layout);
        return layout;
    }

    // Setting limitsGiven makes the layout use these limits instead of fitting the data, so the
    // expected pixel positions do not depend on the values plotted.
    Plot Limited(double xMin, double xMax, double yMin, double yMax)
    {
        Plot plot;
        plot.limitsGiven = true;
        plot.limits = Limits{xMin, xMax, yMin, yMax};
        return plot;
    }

    // Layout::Text turns a label's text range back into a string, so labels are compared by what
    // they read, not by offsets into the layout's text buffer.
    std::vector<std::string> TickTexts(const Layout& layout, const std::vector<Tick>& ticks)
    {
        std::vector<std::string> texts;
        for (const Tick& tick : ticks)
            texts.emplace_back(layout.Text(tick.label));
        return texts;
    }
}

// With limits 0..10 by 0..100, the series starts at x 0 and steps 2.5, so the five values sit at x
// 0, 2.5, 5, 7.5 and 10. Pixel y grows downwards, so a value of 0 maps to area.max.y and 100 to
// area.min.y. Point 2 (100 at x 5) lands mid-width on the top edge, and point 4 (50 at x 10) lands
// on the right edge half-way up.
TEST(ChartLayout, PointsLieWhereTheLimitsPutThemAndValuesThatAreNotFiniteBreakTheLine)
{
    // The NaN and the infinity keep their slots, so the point list still holds one entry per value
    // and the two gaps fall at indices 1 and 3.
    const float values[] = {0.0f, NAN, 100.0f, INFINITY, 50.0f};
    // Series fields in order: name, values, count, x of the first value, then x step.
    const Series series[] = {{"Average", values, 5, 0.0, 2.5}};
    Plot plot = Limited(0.0, 10.0, 0.0, 100.0);
    plot.series = series;
    const Layout layout = LayOut(plot);

    ASSERT_EQ(layout.series.size(), 1u);
    ASSERT_EQ(layout.series[0].count, 5);
    // Each series' points are a slice of the shared layout.points buffer that begins at
    // firstPoint.
    const Vec2* points = layout.points.data() + layout.series[0].firstPoint;
    EXPECT_FLOAT_EQ(points[0].x, layout.area.min.x);
    EXPECT_FLOAT_EQ(points[0].y, layout.area.max.y);
    EXPECT_FLOAT_EQ(points[2].x, 0.5f * (layout.area.min.x + layout.area.max.x));
    EXPECT_FLOAT_EQ(points[2].y, layout.area.min.y);
    EXPECT_FLOAT_EQ(points[4].x, layout.area.max.x);
    EXPECT_FLOAT_EQ(points[4].y, 0.5f * (layout.area.min.y + layout.area.max.y));
    EXPECT_TRUE(std::isnan(points[1].y));
    EXPECT_FALSE(std::isfinite(points[3].y));
    // ToPixel maps the upper right limit onto the data area's right and top edges.
    EXPECT_FLOAT_EQ(ToPixel(layout, 10.0, 100.0).x, layout.area.max.x);
    EXPECT_FLOAT_EQ(ToPixel(layout, 10.0, 100.0).y, layout.area.min.y);
}

TEST(ChartLayout, ABandOutlinesItsLowEdgeForwardsAndItsHighEdgeBackSkippingPointsThatAreNotFinite)
{
    const float low[] = {0.0f, 10.0f, NAN, 20.0f};
    const float high[] = {50.0f, 60.0f, 70.0f, 100.0f};
    const float values[] = {25.0f, 35.0f, 45.0f, 60.0f};
    const Series series[] = {{"Median", values, 4, 0.0, 1.0}, {"Other", values, 4, 0.0, 1.0}};
    // Band fields: low edge, high edge, count, x start, x step, then the index of the series whose
    // colour it takes. The second band has no low edge.
    const Band bands[] = {{low, high, 4, 0.0, 1.0, 1}, {nullptr, high, 4, 0.0, 1.0, 0}};
    Plot plot = Limited(0.0, 3.0, 0.0, 100.0);
    plot.series = series;
    plot.bands = bands;
    const Layout layout = LayOut(plot);

    ASSERT_EQ(layout.bands.size(), 2u);
    ASSERT_EQ(layout.bands[0].count, 6) << "three finite points, each with a low and a high corner";
    EXPECT_EQ(layout.bands[1].count, 0) << "a band with no lower edge has no outline";
    const Vec2* outline = layout.bandPoints.data() + layout.bands[0].firstPoint;
    // Expected outline: forwards along the low edge at x 0, 1, 3, then back along the high edge at
    // x 3, 1, 0. Index 2 is dropped from both edges because its low value is NaN, so three finite
    // points give six corners.
    const double expected[6][2] = {{0, 0}, {1, 10}, {3, 20}, {3, 100}, {1, 60}, {0, 50}};
    for (int i = 0; i < 6; i++)
    {
        const Vec2 pixel = ToPixel(layout, expected[i][0], expected[i][1]);
        EXPECT_FLOAT_EQ(outline[i].x, pixel.x) << "corner " << i;
        EXPECT_FLOAT_EQ(outline[i].y, pixel.y) << "corner " << i;
    }
    // The colour of the series it names, see-through so that the grid and lines show.
    Colour colour = SeriesColour(1);
    // Only alpha may differ from series 1's colour. Copying it across makes the comparison check
    // red, green and blue alone, and the next check requires alpha below half of 255.
    colour.a = layout.bands[0].colour.a;
    EXPECT_EQ(layout.bands[0].colour, colour);
    EXPECT_LT(layout.bands[0].colour.a, 128);
    EXPECT_EQ(layout.series.size(), 2u) << "a band adds no legend row";
}

// Limits 0..100 by -10..10 give steps of 10 and 2, each axis getting eleven ticks.
TEST(ChartLayout, TicksSitOnWholePixelsWithTheirLabelsBesideThem)
{
    const Layout layout = LayOut(Limited(0.0, 100.0, -10.0, 10.0));
    // About one x tick per 60 pixels and one y tick per 45 across a data area of some 560 x 350.
    EXPECT_EQ(TickTexts(layout, layout.xTicks),
              (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    EXPECT_EQ(TickTexts(layout, layout.yTicks),
              (std::vector<std::string>{"-10", "-8", "-6", "-4", "-2", "0", "2", "4", "6", "8", "10"}));
    for (const Tick& tick : layout.xTicks)
    {
        // Tick pixels are whole numbers: each equals the rounded ToPixel position of its value.
        EXPECT_EQ(tick.pixel, std::round(ToPixel(layout, tick.value, 0.0).x)) << tick.value;
        EXPECT_FLOAT_EQ(tick.label.position.x + 0.5f * tick.label.width, tick.pixel) << "centred under its tick";
        // An x label starts below the area's bottom edge plus the tick mark's length kTickLength.
        EXPECT_GT(tick.label.position.y, layout.area.max.y + kTickLength);
    }
    for (const Tick& tick : layout.yTicks)
    {
        EXPECT_EQ(tick.pixel, std::round(ToPixel(layout, 0.0, tick.value).y)) << tick.value;
        EXPECT_LT(tick.label.position.x + tick.label.width, layout.area.min.x - kTickLength) << "left of its tick";
        // A y label is centred on its tick: its top plus half a line height equals the tick's
        // pixel.
        EXPECT_FLOAT_EQ(tick.label.position.y + 0.5f * kLineHeight, tick.pixel) << "centred beside its tick";
    }
    // The widest y label sets the data area's left edge.
    EXPECT_GE(layout.yTicks.front().label.position.x, kFrame.min.x);
}

// Over 1..3 the default step is fractional, so the first label reads "1.0". With wholeXTicks the
// only ticks are the whole values 1, 2 and 3.
TEST(ChartLayout, WholeXTicksLeaveOutFractionsOfAGeneration)
{
    Plot plot = Limited(1.0, 3.0, 0.0, 1.0);
    // The labels are read from one layout and the ticks from a second layout of the same plot.
    // This relies on two layouts of one plot giving the same label offsets.
    EXPECT_EQ(TickTexts(LayOut(plot), LayOut(plot).xTicks).front(), "1.0");
    plot.wholeXTicks = true;
    const Layout layout = LayOut(plot);
    EXPECT_EQ(TickTexts(layout, layout.xTicks), (std::vector<std::string>{"1", "2", "3"}));
}

// However small the chart and whatever the range, each axis has three labelled ticks or more,
// with labels that differ: one "0" on an axis tells neither its scale nor its direction. A
// range of whole generations holding fewer than three is widened to three.
TEST(ChartLayout, EveryAxisHasAtLeastThreeDistinctLabelledTicks)
{
    // One chart to lay out, with its own frame size and whether x ticks must be whole.
    struct Case
    {
        const char* what;
        Limits limits;
        bool wholeXTicks;
        float height; // of the frame, pixels
        // Frame width in pixels. The 60 x 60 and 150-wide cases are too small for one tick per 60
        // or 45 pixels to reach three ticks.
        float width;
    } cases[] = {
        {"fitness just around zero in a short chart", {1, 30, -0.5, 0.95}, true, 150, 600},
        {"one generation", {1, 1, -1, 0}, true, 400, 600},
        {"two generations", {1, 2, -1.1, 10}, true, 400, 600},
        {"a fraction of a unit in a narrow chart", {0.2, 1.1, 0, 1}, false, 400, 150},
        {"a wide range in a tiny chart", {0, 1e6, -3e5, 7e5}, false, 60, 60},
        {"an empty range", {3, 3, 5, 5}, false, 100, 100},
    };
    // Each case is laid out in a frame at the origin of its own size, not in kFrame, so the small
    // charts really are small.
    for (const Case& c : cases)
    {
        Plot plot = Limited(c.limits.xMin, c.limits.xMax, c.limits.yMin, c.limits.yMax);
        plot.wholeXTicks = c.wholeXTicks;
        Layout layout;
        ComputeLayout(plot, Rect{{0, 0}, {c.width, c.height}}, kMeasure, DarkTheme(), layout);
        for (const std::vector<Tick>* ticks : {&layout.xTicks, &layout.yTicks})
        {
            // Tells the axis apart by its pointer, so one loop body checks both tick lists against
            // the matching half of the shown range.
            const bool x = ticks == &layout.xTicks;
            const std::vector<std::string> texts = TickTexts(layout, *ticks);
            EXPECT_GE(texts.size(), 3u) << c.what << (x ? ": x" : ": y");
            // Neighbouring labels must read differently. This catches a label with too few
            // decimals for the step it is formatted with.
            for (size_t i = 1; i < texts.size(); i++)
                EXPECT_NE(texts[i], texts[i - 1]) << c.what;
            for (const Tick& tick : *ticks)
            {
                // Ticks must lie inside shown, the range actually drawn, which may be wider than
                // the limits given.
                EXPECT_GE(tick.value, x ? layout.shown.xMin : layout.shown.yMin) << c.what;
                EXPECT_LE(tick.value, x ? layout.shown.xMax : layout.shown.yMax) << c.what;
                if (x && c.wholeXTicks)
                {
                    EXPECT_EQ(tick.value, std::round(tick.value)) << c.what;
                }
            }
        }
        // Widened, never narrowed: every limit stays in view.
        EXPECT_LE(layout.shown.xMin, c.limits.xMin) << c.what;
        // Only the x limits are checked against the given ones here.
        EXPECT_GE(layout.shown.xMax, c.limits.xMax) << c.what;
    }
}

TEST(ChartLayout, TitleCaptionAndAxisLabelsEachTakeARow)
{
    // Each row: the text's line and the gap after it.
    const float row = kLineHeight + 4.0f;
    // A plot with no title, caption or axis labels is the reference. Each text added should move
    // one edge of the data area by exactly one row.
    const Layout bare = LayOut(Plot{});

    Plot plot;
    plot.title = "Generation Fitness";
    plot.caption = "Racer, seed 3";
    plot.xLabel = "Generation";
    plot.yLabel = "Fitness";
    const Layout full = LayOut(plot);

    // Title and caption each push the top edge down one row, and the x label raises the bottom
    // edge one row. The turned y label moves the left edge right one row, and nothing moves the
    // right edge.
    EXPECT_FLOAT_EQ(full.area.min.y, bare.area.min.y + 2.0f * row);
    EXPECT_FLOAT_EQ(full.area.max.y, bare.area.max.y - row);
    EXPECT_FLOAT_EQ(full.area.min.x, bare.area.min.x + row);
    EXPECT_FLOAT_EQ(full.area.max.x, bare.area.max.x);

    EXPECT_EQ(full.Text(full.title), "Generation Fitness");
    EXPECT_EQ(full.Text(full.caption), "Racer, seed 3");
    // The title is centred across the frame and truncated to a whole pixel. "Generation Fitness"
    // is 18 characters, so 126 pixels wide, and (100 + 700 - 126) / 2 = 337 is where it starts.
    EXPECT_FLOAT_EQ(full.title.position.x, std::trunc(0.5f * (kFrame.min.x + kFrame.max.x - full.title.width)));
    EXPECT_LT(full.title.position.y, full.caption.position.y);
    EXPECT_LT(full.caption.position.y + kLineHeight, full.area.min.y);
    EXPECT_GT(full.xLabel.position.y, full.xTicks.front().label.position.y + kLineHeight);
    // The y label is drawn turned. Its width runs along the axis, so its horizontal extent is the
    // line height.
    EXPECT_TRUE(full.yLabel.vertical);
    EXPECT_LT(full.yLabel.position.x + kLineHeight, full.area.min.x);
    // Reading upwards, centred on the data area's height.
    EXPECT_NEAR(full.yLabel.position.y - 0.5f * full.yLabel.width, 0.5f * (full.area.min.y + full.area.max.y), 1.0f);

    // Texts that were never set read as empty strings.
    EXPECT_EQ(bare.Text(bare.title), "");
    EXPECT_EQ(bare.Text(bare.yLabel), "");
}

TEST(ChartLayout, LegendNamesEverySeriesInItsColourInTheDataAreasUpperLeftCorner)
{
    const float values[] = {1.0f, 2.0f};
    // The second series sets a marker. The third has no points but still takes a legend row.
    const Series series[] = {
        {"Average", values, 2}, {"Maximum", values, 2, 0.0, 1.0, Marker::Asterisk}, {"Minimum", values, 0}};
    Plot plot;
    plot.series = series;
    const Layout layout = LayOut(plot);

    ASSERT_EQ(layout.series.size(), 3u);
    const Rect& legend = layout.legend;
    EXPECT_GT(legend.min.x, layout.area.min.x);
    EXPECT_GT(legend.min.y, layout.area.min.y);
    // The legend lies inside the data area's upper left and ends before the area's middle.
    EXPECT_LT(legend.max.x, 0.5f * (layout.area.min.x + layout.area.max.x));
    const char* const names[] = {"Average", "Maximum", "Minimum"};
    for (int s = 0; s < 3; s++)
    {
        const SeriesLayout& line = layout.series[s];
        EXPECT_EQ(layout.Text(line.name), names[s]);
        // Colours follow series position: series s takes SeriesColour(s).
        EXPECT_EQ(line.colour, SeriesColour(s));
        EXPECT_EQ(line.marker, s == 1 ? Marker::Asterisk : Marker::None);
        EXPECT_GT(line.swatch.min.x, legend.min.x);
        EXPECT_LT(line.swatch.max.x, line.name.position.x);
        EXPECT_LE(line.name.position.x + line.name.width, legend.max.x);
        EXPECT_LE(line.name.position.y + kLineHeight, legend.max.y);
        if (s > 0)
        {
            // Each row is at least one line below the one before it.
            EXPECT_GE(line.name.position.y, layout.series[s - 1].name.position.y + kLineHeight) << "one row each";
        }
    }
    EXPECT_EQ(layout.series[2].count, 0);
}

namespace
{
    // Whether the line a .. b passes through rect, looked at every half pixel along it.
    bool Crosses(Vec2 a, Vec2 b, const Rect& rect)
    {
        const int steps = 1 + static_cast<int>(2.0f * std::hypot(b.x - a.x, b.y - a.y));
        for (int i = 0; i <= steps; i++)
        {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const Vec2 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            // Edges count as inside, so a line that only touches the box counts as crossing it.
            if (p.x >= rect.min.x && p.x <= rect.max.x && p.y >= rect.min.y && p.y <= rect.max.y)
                return true;
        }
        return false;
    }

    // Whether the legend box lies over any point or line of the layout.
    bool LegendHidesALine(const Layout& layout)
    {
        for (const SeriesLayout& series : layout.series)
        {
            const Vec2* points = layout.points.data() + series.firstPoint;
            // Each point is joined to the one before it. The first point is paired with itself, so
            // a lone point under the box also counts.
            for (int i = 0; i < series.count; i++)
                if (Crosses(points[i], points[i > 0 ? i - 1 : i], layout.legend))
                    return true;
        }
        return false;
    }

    enum class Corner { UpperLeft, UpperRight, LowerRight, LowerLeft };

    // Names the corner the box is nearer by comparing its gaps to opposite sides of the area.
    // Equal gaps count as right and lower.
    Corner CornerOf(const Rect& box, const Rect& area)
    {
        const bool left = box.min.x - area.min.x < area.max.x - box.max.x;
        const bool upper = box.min.y - area.min.y < area.max.y - box.max.y;
        return upper ? (left ? Corner::UpperLeft : Corner::UpperRight) : (left ? Corner::LowerLeft : Corner::LowerRight);
    }
}

// The legend goes to the corner of the data area where it hides none of the lines when one is
// free: a fitness that starts high and falls must not disappear under it. Corners that tie keep
// the order upper left, upper right, lower right, lower left.
TEST(ChartLayout, TheLegendTakesACornerWhereItHidesNoLine)
{
    // Two six-point lines and the corner the legend is expected to take for them.
    struct Case
    {
        const char* shape;
        float first[6];
        float second[6];
        Corner corner;
    } cases[] = {
        {"rising", {0, 20, 40, 60, 80, 100}, {0, 10, 20, 30, 40, 50}, Corner::UpperLeft},
        {"falling", {100, 80, 60, 40, 20, 0}, {50, 40, 30, 20, 10, 0}, Corner::UpperRight},
        {"high first, then low", {100, 5, 3, 2, 1, 0}, {95, 4, 2, 1, 0, 0}, Corner::UpperRight},
        {"along the top", {99, 98, 99, 98, 99, 100}, {97, 96, 97, 96, 97, 96}, Corner::LowerRight},
        {"high on the left, low on the right", {90, 90, 90, 0, 0, 0}, {85, 85, 85, 2, 2, 2}, Corner::UpperRight},
    };
    // Both lines run over x 0..5 and y 0..100. A falling start blocks the upper left, so the tie
    // order gives the upper right. Lines along the top block both upper corners, so the lower
    // right wins over the lower left.
    for (const Case& c : cases)
    {
        const Series series[] = {{"Maximum", c.first, 6, 0.0, 1.0}, {"Average", c.second, 6, 0.0, 1.0}};
        Plot plot = Limited(0.0, 5.0, 0.0, 100.0);
        plot.series = series;
        const Layout layout = LayOut(plot);
        // Besides covering no line, the box must sit strictly inside the data area and hold every
        // swatch and name.
        EXPECT_FALSE(LegendHidesALine(layout)) << c.shape;
        EXPECT_EQ(CornerOf(layout.legend, layout.area), c.corner) << c.shape;
        EXPECT_GT(layout.legend.min.x, layout.area.min.x) << c.shape;
        EXPECT_GT(layout.legend.min.y, layout.area.min.y) << c.shape;
        EXPECT_LT(layout.legend.max.x, layout.area.max.x) << c.shape;
        EXPECT_LT(layout.legend.max.y, layout.area.max.y) << c.shape;
        for (const SeriesLayout& line : layout.series)
        {
            EXPECT_GT(line.swatch.min.x, layout.legend.min.x) << c.shape;
            EXPECT_GT(line.swatch.min.y, layout.legend.min.y) << c.shape;
            EXPECT_LE(line.name.position.x + line.name.width, layout.legend.max.x) << c.shape;
            EXPECT_LE(line.name.position.y + kLineHeight, layout.legend.max.y) << c.shape;
        }
    }

    // Lines through every corner: the legend goes where the least of them is hidden, here the
    // lower right, which the falling line's gentle end only touches.
    const float falling[] = {100, 60, 50, 40, 10};
    const float rising[] = {0, 60, 50, 60, 98};
    const Series crossing[] = {{"Falling", falling, 5, 0.0, 1.0}, {"Rising", rising, 5, 0.0, 1.0}};
    Plot plot = Limited(0.0, 4.0, 0.0, 100.0);
    plot.series = crossing;
    const Layout layout = LayOut(plot);
    // No corner is free here, so this checks the fallback to the corner that hides the least of
    // the lines.
    EXPECT_EQ(CornerOf(layout.legend, layout.area), Corner::LowerRight);
}

// Many runs of one kind drawn as thin lines in the colour of the line that sums them up: they
// take that colour and weight and leave the legend to the named lines, which keep their rows.
TEST(ChartLayout, ALineLeftOutOfTheLegendTakesTheColourAndWeightItIsGiven)
{
    const float values[] = {1.0f, 2.0f};
    // After the marker, the unnamed series give the marker size, the index of the colour to take,
    // a weight of 0.5 and false to stay out of the legend.
    const Series series[] = {
        {"GA", values, 2},
        {"", values, 2, 0.0, 1.0, Marker::None, kDefaultMarkerSize, 0, 0.5f, false},
        {"CMA-ES", values, 2},
        {"", values, 2, 0.0, 1.0, Marker::None, kDefaultMarkerSize, 2, 0.5f, false},
    };
    Plot plot;
    plot.series = series;
    const Layout layout = LayOut(plot);
    // A reference layout of just the two named series; the legend rows must match it exactly.
    Plot named;
    const Series namedOnly[] = {series[0], series[2]};
    named.series = namedOnly;
    const Layout reference = LayOut(named);

    ASSERT_EQ(layout.series.size(), 4u);
    EXPECT_EQ(layout.series[1].colour, SeriesColour(0));
    EXPECT_EQ(layout.series[3].colour, SeriesColour(2));
    // The named line at position 2 takes SeriesColour(2) from its position. Its thin companion
    // gets the same colour because it asks for index 2.
    EXPECT_EQ(layout.series[2].colour, SeriesColour(2)) << "a named line keeps its position's colour";
    EXPECT_EQ(layout.series[1].weight, 0.5f);
    EXPECT_EQ(layout.series[0].weight, kLineWeight);
    EXPECT_FALSE(layout.series[1].inLegend);
    // A series kept out of the legend gets an empty name range.
    EXPECT_EQ(layout.series[1].name.textEnd, layout.series[1].name.textBegin);
    EXPECT_EQ(layout.Text(layout.series[2].name), "CMA-ES");
    // Two rows, as if the thin lines were not there.
    EXPECT_EQ(layout.legend.max.y, reference.legend.max.y);
    EXPECT_EQ(layout.legend.max.x, reference.legend.max.x);
    EXPECT_EQ(layout.series[2].name.position.y, reference.series[1].name.position.y);
}

// After the first generation every series has one point, which draws no line: each still shows,
// by its own marker or else a circle.
TEST(ChartLayout, AOnePointSeriesGetsAMarker)
{
    // A series with one point draws no line, so the layout gives it a marker unless it already has
    // one.
    const float values[] = {1.0f, 2.0f};
    struct Case
    {
        int count;
        Marker given;
        Marker drawn;
    } cases[] = {{1, Marker::None, Marker::Circle},
                 {1, Marker::Asterisk, Marker::Asterisk},
                 {2, Marker::None, Marker::None},
                 {0, Marker::None, Marker::None}};
    for (const Case& c : cases)
    {
        const Series series[] = {{"Average", values, c.count, 1.0, 1.0, c.given}};
        // Limits 1..1 are an empty x range, which the layout widens. The series starts at x 1 with
        // step 1.
        Plot plot = Limited(1.0, 1.0, 0.0, 3.0);
        plot.series = series;
        const Layout layout = LayOut(plot);
        ASSERT_EQ(layout.series.size(), 1u);
        // Only a one-point series without its own marker gets a circle. Two points draw a line and
        // zero points draw nothing, so both keep None.
        EXPECT_EQ(layout.series[0].marker, c.drawn) << c.count << " points";
    }
}

// Laying out into the same Layout a second time must reuse its vectors. The data pointers of
// points, text and y ticks stay the same, so redrawing each frame does not reallocate them.
TEST(ChartLayout, AChartLaidOutAgainKeepsItsBuffers)
{
    const float values[] = {1.0f, 2.0f, 3.0f};
    const Series series[] = {{"Average", values, 3}};
    Plot plot;
    plot.title = "A title longer than a short string";
    plot.series = series;
    Layout layout;
    ComputeLayout(plot, kFrame, kMeasure, DarkTheme(), layout);
    const Vec2* points = layout.points.data();
    const char* text = layout.text.data();
    const Tick* ticks = layout.yTicks.data();
    ComputeLayout(plot, kFrame, kMeasure, DarkTheme(), layout);
    EXPECT_EQ(layout.points.data(), points);
    EXPECT_EQ(layout.text.data(), text);
    EXPECT_EQ(layout.yTicks.data(), ticks);
}

// MarkerStrokes writes each stroke's two ends into ends and returns the number of strokes. Circles
// and squares return 0, a cross 2 and an asterisk 3.
TEST(ChartLayout, MarkerStrokesCrossAtTheirCentre)
{
    struct Case { Marker marker; int strokes; };
    const Case cases[] = {{Marker::None, 0}, {Marker::Circle, 0}, {Marker::Square, 0}, {Marker::Cross, 2}, {Marker::Asterisk, 3}};
    for (const Case& c : cases)
    {
        // Room for six ends, the asterisk's three strokes.
        Vec2 ends[6];
        const int strokes = MarkerStrokes(c.marker, Vec2{10.0f, 20.0f}, 4.0f, ends);
        ASSERT_EQ(strokes, c.strokes);
        for (int i = 0; i < strokes; i++)
        {
            EXPECT_FLOAT_EQ(0.5f * (ends[2 * i].x + ends[2 * i + 1].x), 10.0f);
            EXPECT_FLOAT_EQ(0.5f * (ends[2 * i].y + ends[2 * i + 1].y), 20.0f);
            // Each end lies the marker size, here 4, from the centre.
            EXPECT_NEAR(std::hypot(ends[2 * i].x - 10.0f, ends[2 * i].y - 20.0f), 4.0f, 0.01f);
        }
    }
}

namespace
{
    // CIE L*a*b* of an sRGB colour (D65 white).
    std::array<double, 3> Lab(Colour colour)
    {
        // The sRGB transfer curve, undoing the gamma so the matrix below works on linear light.
        const auto linear = [](uint8_t c) {
            const double v = c / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const double r = linear(colour.r), g = linear(colour.g), b = linear(colour.b);
        // Linear RGB to CIE XYZ. X and Z are divided by the D65 white's values, so that white maps
        // to 1, 1, 1.
        const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
        // Lab's cube-root curve, replaced by a straight line near zero.
        const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
        return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
    }

    // CIE76 difference: the Euclidean distance between the two colours in L*a*b*.
    double Difference(Colour a, Colour b)
    {
        const std::array<double, 3> p = Lab(a), q = Lab(b);
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    }
}

// The window's chart shows up to five lines at once (average, maximum, minimum, test, centre):
// no two of their colours may be taken for one another, nor any for the data area behind them.
// 40 units of CIE76 colour difference is about the gap between orange and green; the deep map's
// red stood 30 from its orange, its purple 16 from its blue.
TEST(ChartLayout, TheFirstFiveSeriesColoursAreClearlyApart)
{
    constexpr double kClearlyApart = 40.0;
    for (int a = 0; a < 5; a++)
    {
        // Each of the five colours must also stand apart from the dark theme's background.
        EXPECT_GE(Difference(SeriesColour(a), DarkTheme().background), kClearlyApart) << "series " << a;
        for (int b = a + 1; b < 5; b++)
            EXPECT_GE(Difference(SeriesColour(a), SeriesColour(b)), kClearlyApart) << "series " << a << " and " << b;
    }
}

TEST(CairoPicture, TextIsMeasuredInTheFontItIsDrawnIn)
{
    // 200 x 100 pixels at a scale of 2 give a frame of 100 x 50 units.
    CairoPicture picture(200, 100, 2.0f);
    const Rect frame = picture.Frame();
    EXPECT_FLOAT_EQ(frame.max.x, 100.0f);
    EXPECT_FLOAT_EQ(frame.max.y, 50.0f);
    const TextMeasure measure = picture.Measure();
    // A line is taller than the font size but less than twice it.
    EXPECT_GT(measure.lineHeight, kPictureFontSize);
    EXPECT_LT(measure.lineHeight, 2.0f * kPictureFontSize);
    const char* text = "Generation 1000";
    const float wide = measure.width(measure.context, text, text + std::strlen(text));
    // "Generation", the first 10 bytes, must measure narrower than the whole string.
    const float narrow = measure.width(measure.context, text, text + 10);
    EXPECT_GT(narrow, 0.0f);
    EXPECT_GT(wide, narrow);
}

TEST(CairoPicture, APictureThatCannotBeEncodedSaysWhy)
{
    char* buffer = nullptr;
    size_t size = 0;
    // POSIX open_memstream gives a FILE that writes into a growing buffer, reporting its address
    // in buffer and its length in size.
    std::FILE* memory = open_memstream(&buffer, &size);
    ASSERT_NE(memory, nullptr);

    // Cairo refuses a width of -1, and WritePng then returns a non-empty message instead of an
    // empty one.
    CairoPicture refused(-1, 10, 1.0f);
    EXPECT_NE(refused.WritePng(memory), "") << "a size cairo refuses";

    CairoPicture picture(20, 10, 1.0f);
    EXPECT_EQ(picture.WritePng(memory), "");
    // The memory stream updates size only on fflush or fclose, so the flush comes before the
    // check. More than 8 bytes means data beyond the PNG signature was written.
    std::fflush(memory);
    EXPECT_GT(size, 8u);
    std::fclose(memory);
    // The buffer belongs to the caller and is freed only after fclose.
    std::free(buffer);

    // A stream that cannot be written: the system's reason.
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    // Writing to a stream opened for reading fails with EBADF, and WritePng returns that error's
    // strerror text.
    EXPECT_EQ(picture.WritePng(readOnly), std::strerror(EBADF));
    std::fclose(readOnly);
}
