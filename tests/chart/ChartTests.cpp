/*
 * Tests the chart in two layers. The first is the Axis helpers that choose tick steps, tick
 * values, shown ranges and label text. The second is the immediate-mode plot calls, BeginPlot,
 * SetupAxes, SetupAxesLimits, PlotLine and EndPlot, run inside a real ImGui context. The
 * ChartFrame fixture creates ImGui's context and then the chart's, destroying them in reverse
 * order, and each test wraps its plot calls between BeginFrame and EndFrame. Results are read back
 * from GetLastPlot's report or by counting vertices of one colour in the frame's draw data.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "chart/CairoChart.h"
#include "chart/ChartAxis.h"
#include "chart/ChartLayout.h"
#include "chart/ImGuiChart.h"

namespace
{
    using namespace Chart;

    // A GUI frame without a window or GPU: the font atlas is built in memory and the draw data is
    // inspected instead of rendered.
    class ChartFrame : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ImGui::CreateContext();
            ImGuiIO& io = ImGui::GetIO();
            // No ini file, so window settings are neither read nor saved between runs.
            io.IniFilename = nullptr;
            io.DisplaySize = ImVec2(1000, 800);
            io.DeltaTime = 1.0f / 60.0f;
            unsigned char* pixels = nullptr;
            int width = 0, height = 0;
            // ImGui's NewFrame expects the font atlas to be built; the pixels are left unused
            // because nothing is uploaded.
            io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
            // The chart's context is created after ImGui's, and TearDown destroys it first.
            CreateContext();
        }

        void TearDown() override
        {
            DestroyContext();
            ImGui::DestroyContext();
        }

        void BeginFrame()
        {
            ImGui::NewFrame();
            // A fixed 600 x 500 window, so the width a plot gets is predictable.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 500));
            ImGui::Begin("Data");
        }

        void EndFrame()
        {
            ImGui::End();
            ImGui::Render();
        }

        // Vertices of the "Data" window's draw list with exactly this colour.
        static int VerticesOfColour(ImU32 colour)
        {
            // Scans every command list in the draw data, so vertices from any window count. Tests
            // compare these counts between frames to see what one plot call added.
            int found = 0;
            const ImDrawData* data = ImGui::GetDrawData();
            for (int l = 0; l < data->CmdListsCount; l++)
                for (const ImDrawVert& vertex : data->CmdLists[l]->VtxBuffer)
                    if (vertex.col == colour)
                        found++;
            return found;
        }
    };

    TEST(ChartAxis, TickStepIsOneTwoOrFiveTimesAPowerOfTen)
    {
        struct Case { double span; int target; double step; };
        // The raw step is span / target. For example, 13.1 / 6 ≈ 2.18 gives 2, 100 / 4 = 25 gives
        // 20, and 7 / 2 = 3.5 gives 5. A zero or NaN span gives a step of 1.
        const Case cases[] = {
            {1.0, 5, 0.2}, {10.0, 5, 2.0}, {13.1, 6, 2.0}, {100.0, 4, 20.0}, {7.0, 2, 5.0},
            {0.003, 3, 0.001}, {1e6, 10, 1e5}, {0.0, 4, 1.0}, {NAN, 4, 1.0},
        };
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(Axis::TickStep(c.span, c.target), c.step) << "span " << c.span;
    }

    TEST(ChartAxis, TicksAreTheMultiplesOfTheStepInsideTheRange)
    {
        double ticks[Axis::kMaxTicks];
        // The multiples of 2 between -1 and 12.1 are 0 through 12.
        const int count = Axis::Ticks({-1.0, 12.1}, 2.0, ticks);
        EXPECT_EQ(std::vector<double>(ticks, ticks + count), (std::vector<double>{0, 2, 4, 6, 8, 10, 12}));

        // 0.1 * 3 is a hair above 0.3: the last tick still counts.
        EXPECT_EQ(Axis::Ticks({0.0, 0.3}, 0.1, ticks), 4);
        // A billion ticks would be asked for, but the count stops at kMaxTicks, the size of the
        // output array.
        EXPECT_EQ(Axis::Ticks({0.0, 1e9}, 1.0, ticks), Axis::kMaxTicks);
        // A NaN end or a zero step gives no ticks at all.
        EXPECT_EQ(Axis::Ticks({NAN, 1.0}, 0.5, ticks), 0);
        EXPECT_EQ(Axis::Ticks({0.0, 1.0}, 0.0, ticks), 0);
    }

    TEST(ChartAxis, ShownRangeIsOrderedAndNeverEmpty)
    {
        // Equal ends are widened by 0.5 each way, and reversed ends are swapped.
        const Axis::Range single = Axis::Shown(1.0, 1.0);
        EXPECT_DOUBLE_EQ(single.min, 0.5);
        EXPECT_DOUBLE_EQ(single.max, 1.5);
        const Axis::Range reversed = Axis::Shown(3.0, -2.0);
        EXPECT_DOUBLE_EQ(reversed.min, -2.0);
        EXPECT_DOUBLE_EQ(reversed.max, 3.0);
        // At 1e9 the span of 1 survives unchanged.
        const Axis::Range large = Axis::Shown(1e9, 1e9 + 1);
        EXPECT_DOUBLE_EQ(large.max - large.min, 1.0);
    }

    TEST(ChartAxis, TickLabelsHaveTheDecimalsOfTheStep)
    {
        struct Case { double value; double step; const char* text; };
        // Decimals follow the step: 0.05 gives two. A value that is negative only by rounding
        // error prints without a minus sign, and 2e8 with a step of 1e8 switches to exponent form.
        const Case cases[] = {
            {12.0, 2.0, "12"}, {0.5, 0.5, "0.5"}, {0.25, 0.05, "0.25"}, {-7.6, 0.2, "-7.6"},
            {-1e-17, 0.1, "0.0"}, {-1e-12, 1.0, "0"}, {2e8, 1e8, "2e+08"},
        };
        char buffer[32];
        for (const Case& c : cases)
        {
            Axis::FormatTick(c.value, c.step, buffer, sizeof(buffer));
            EXPECT_STREQ(buffer, c.text);
        }
    }

    TEST_F(ChartFrame, GivenLimitsAreDrawnAndAZeroSpanIsWidened)
    {
        const float values[] = {5.0f};
        BeginFrame();
        // ImVec2(-1, 0) asks for the window's full content width and the default height.
        ASSERT_TRUE(BeginPlot("Generation Fitness", ImVec2(-1, 0)));
        SetupAxes("Generation", "Fitness");
        SetupAxesLimits(1, 1, -1.0, 12.1);
        // PlotLine's arguments are values, count, x step and x of the first value, so this single
        // point sits at x 1.
        PlotLine("Average", values, 1, 1, 1);
        EndPlot();
        EndFrame();

        const PlotReport& plot = GetLastPlot();
        EXPECT_EQ(plot.title, "Generation Fitness");
        EXPECT_TRUE(plot.limitsGiven);
        EXPECT_DOUBLE_EQ(plot.limits.xMin, 1.0);
        EXPECT_DOUBLE_EQ(plot.limits.xMax, 1.0);
        EXPECT_DOUBLE_EQ(plot.limits.yMin, -1.0);
        EXPECT_DOUBLE_EQ(plot.limits.yMax, 12.1);
        const Layout& layout = plot.layout;
        // The given x limits 1..1 are an empty range, shown as 0.5..1.5 while the report keeps the
        // given limits.
        EXPECT_DOUBLE_EQ(layout.shown.xMin, 0.5);
        EXPECT_DOUBLE_EQ(layout.shown.xMax, 1.5);
        EXPECT_DOUBLE_EQ(layout.shown.yMin, -1.0);
        EXPECT_FALSE(layout.yTicks.empty());
        EXPECT_FALSE(layout.xTicks.empty());
        // Full width of the window's content, default height.
        EXPECT_NEAR(layout.frame.max.y - layout.frame.min.y, kDefaultHeight, 0.5f);
        EXPECT_GT(layout.frame.max.x - layout.frame.min.x, 500.0f);
        EXPECT_GT(layout.area.min.x, layout.frame.min.x);
        EXPECT_LT(layout.area.max.y, layout.frame.max.y);
    }

    TEST_F(ChartFrame, WithoutLimitsTheAxesFitTheDataOrShowZeroToOne)
    {
        BeginFrame();
        ASSERT_TRUE(BeginPlot("Empty"));
        // No data and no limits show 0..1 on both axes.
        PlotLine("Average", nullptr, 0);
        EndPlot();
        // Copied before the second plot, since that plot becomes the one GetLastPlot reports.
        const PlotReport empty = GetLastPlot();

        const float values[] = {3.0f, NAN, -2.0f, 8.0f};
        ASSERT_TRUE(BeginPlot("Fitted"));
        // Step 2 from x 10 puts the four values at 10, 12, 14 and 16. The NaN is skipped, so y
        // fits -2..8.
        PlotLine("Average", values, 4, 2.0, 10.0);
        EndPlot();
        const PlotReport fitted = GetLastPlot();
        EndFrame();

        EXPECT_FALSE(empty.limitsGiven);
        EXPECT_DOUBLE_EQ(empty.layout.shown.xMin, 0.0);
        EXPECT_DOUBLE_EQ(empty.layout.shown.xMax, 1.0);
        EXPECT_DOUBLE_EQ(empty.layout.shown.yMin, 0.0);
        EXPECT_DOUBLE_EQ(empty.layout.shown.yMax, 1.0);
        ASSERT_EQ(empty.series.size(), 1u);
        EXPECT_EQ(empty.series[0].count, 0);

        EXPECT_DOUBLE_EQ(fitted.limits.xMin, 10.0);
        EXPECT_DOUBLE_EQ(fitted.limits.xMax, 16.0);
        EXPECT_DOUBLE_EQ(fitted.limits.yMin, -2.0);
        EXPECT_DOUBLE_EQ(fitted.limits.yMax, 8.0);
    }

    TEST_F(ChartFrame, LimitsThatAreNotFiniteAreIgnored)
    {
        const float values[] = {1.0f, 2.0f};
        BeginFrame();
        ASSERT_TRUE(BeginPlot("Plot"));
        // A NaN or infinite limit makes the whole call ignored, including the finite x limits, so
        // y fits the data up to 2.
        SetupAxesLimits(0, 1, NAN, INFINITY);
        PlotLine("Average", values, 2);
        EndPlot();
        EndFrame();
        EXPECT_FALSE(GetLastPlot().limitsGiven);
        EXPECT_DOUBLE_EQ(GetLastPlot().layout.shown.yMax, 2.0);
    }

    TEST_F(ChartFrame, LimitsGivenOnceAreKeptInLaterFrames)
    {
        for (int frame = 0; frame < 3; frame++)
        {
            BeginFrame();
            ASSERT_TRUE(BeginPlot("Plot"));
            // The last argument false sets the limits only once. The larger limits given in later
            // frames are ignored, and the first frame's 10 and 5 remain.
            SetupAxesLimits(0, 10 + frame, 0, 5 + frame, false);
            EndPlot();
            EndFrame();
            EXPECT_DOUBLE_EQ(GetLastPlot().limits.xMax, 10.0) << "frame " << frame;
            EXPECT_DOUBLE_EQ(GetLastPlot().limits.yMax, 5.0) << "frame " << frame;
        }
    }

    TEST_F(ChartFrame, SeriesTakeTheDeepColoursInOrderAndOnlyTheMarkedOneHasMarkers)
    {
        const float values[] = {1.0f, 4.0f, 2.0f};
        BeginFrame();
        ASSERT_TRUE(BeginPlot("Generation Fitness", ImVec2(-1, 0)));
        PlotLine("Average", values, 3, 1, 1);
        // The marker style applies to the next PlotLine only; the third series is back to None.
        SetNextMarkerStyle(Marker::Asterisk);
        PlotLine("Maximum", values, 3, 1, 1);
        PlotLine("Minimum##low", values, 3, 1, 1);
        EndPlot();
        EndFrame();

        const PlotReport& plot = GetLastPlot();
        ASSERT_EQ(plot.series.size(), 3u);
        EXPECT_EQ(plot.series[0].label, "Average");
        EXPECT_EQ(plot.series[1].label, "Maximum");
        EXPECT_EQ(plot.series[0].colour, (Colour{0x4C, 0x72, 0xB0, 0xFF}));
        EXPECT_EQ(plot.series[1].colour, (Colour{0xDD, 0x84, 0x52, 0xFF}));
        EXPECT_EQ(plot.series[2].colour, (Colour{0x55, 0xA8, 0x68, 0xFF}));
        EXPECT_EQ(plot.series[0].marker, Marker::None);
        EXPECT_EQ(plot.series[1].marker, Marker::Asterisk);
        EXPECT_EQ(plot.series[2].marker, Marker::None);
        // Index 10 gives the same colour as index 0.
        EXPECT_EQ(SeriesColour(10), SeriesColour(0));
    }

    TEST_F(ChartFrame, LinesMarkersAndLegendSwatchesAreDrawnInTheSeriesColour)
    {
        // No point draws only the legend swatch; one point no segment but a circle marker; an
        // asterisk adds three strokes to a line.
        const float one[] = {1.0f};
        const float many[] = {1.0f, 2.0f, 3.0f};
        BeginFrame();
        ASSERT_TRUE(BeginPlot("A"));
        PlotLine("Empty", one, 0);
        EndPlot();
        EndFrame();
        // Each frame holds one plot whose only series takes SeriesColour(0), so the vertex counts
        // can be compared between frames.
        const int swatchOnly = VerticesOfColour(ToImU32(SeriesColour(0)));

        BeginFrame();
        ASSERT_TRUE(BeginPlot("A"));
        PlotLine("Single", one, 1);
        EndPlot();
        EndFrame();
        const int withCircle = VerticesOfColour(ToImU32(SeriesColour(0)));

        BeginFrame();
        ASSERT_TRUE(BeginPlot("A"));
        PlotLine("Line", many, 3);
        EndPlot();
        EndFrame();
        const int withLine = VerticesOfColour(ToImU32(SeriesColour(0)));

        BeginFrame();
        ASSERT_TRUE(BeginPlot("A"));
        SetNextMarkerStyle(Marker::Asterisk);
        PlotLine("Line", many, 3);
        EndPlot();
        EndFrame();
        const int withMarkers = VerticesOfColour(ToImU32(SeriesColour(0)));

        EXPECT_GT(swatchOnly, 0);
        EXPECT_GT(withCircle, swatchOnly);
        EXPECT_GT(withLine, swatchOnly);
        EXPECT_GT(withMarkers, withLine);
    }

    // The PNG of evolve is drawn in DarkTheme: it looks like the window only while the two agree.
    TEST_F(ChartFrame, TheDarkThemeHasTheColoursOfTheWindowsDarkStyle)
    {
        // StyleTheme reads the ImGui style just set, and the plot's theme must match DarkTheme.
        ImGui::StyleColorsDark();
        EXPECT_EQ(StyleTheme(), DarkTheme());

        BeginFrame();
        ASSERT_TRUE(BeginPlot("Plot"));
        EndPlot();
        EndFrame();
        EXPECT_EQ(GetLastPlot().layout.theme, DarkTheme());
    }

    TEST_F(ChartFrame, ACollapsedWindowShowsNoPlot)
    {
        BeginFrame();
        // Closes the window BeginFrame opened and opens a collapsed one. BeginPlot returns false
        // there, so no EndPlot follows, and EndFrame's End closes the collapsed window.
        ImGui::End();
        ImGui::SetNextWindowCollapsed(true);
        ImGui::Begin("Folded");
        EXPECT_FALSE(BeginPlot("Hidden"));
        EndFrame();
    }
}
