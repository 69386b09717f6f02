#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "chart/ChartLayout.h"

// The chart drawn in a Dear ImGui window, immediate mode like Dear ImGui itself. Every frame,
// inside an ImGui window:
//
//     if (Chart::BeginPlot("Generation Fitness", ImVec2(-1, 0)))
//     {
//         Chart::SetupAxes("Generation", "Fitness");
//         Chart::SetupAxesLimits(1, generation, low, high);   // leave out for automatic limits
//         Chart::PlotLine("Average", average, count, 1, 1);
//         Chart::SetNextMarkerStyle(Chart::Marker::Asterisk);
//         Chart::PlotLine("Maximum", maximum, count, 1, 1);
//         Chart::EndPlot();
//     }
//
// PlotLine copies the values, and the whole plot is laid out (chart/ChartLayout.h) and drawn into
// the window's draw list at EndPlot, so a caller may release or change its arrays right after
// PlotLine (for instance while it still holds the lock that guards them). Colours come from the
// current ImGui style (StyleTheme); series take SeriesColour in plotting order.
//
// Everything here runs on the GUI thread, between ImGui::NewFrame and ImGui::Render, with a chart
// context created by CreateContext. The buffers of the context are kept from frame to frame, so a
// plot of an unchanged size allocates nothing once it has been drawn.
namespace Chart
{
    // One series as the last EndPlot drew it.
    struct SeriesReport
    {
        std::string label; // as given, "##" suffix included
        int count = 0;     // points plotted
        Colour colour;     // line colour
        Marker marker = Marker::None;
    };

    // What the last EndPlot drew; for tests and tools.
    struct PlotReport
    {
        std::string title;                // as shown, without any "##" suffix
        bool limitsGiven = false;         // SetupAxesLimits was in force; false means fitted to the data
        Limits limits;                    // the limits that were given or fitted, before any widening
        std::vector<SeriesReport> series; // in plotting order
        Layout layout;                    // everything drawn, in screen pixels
    };

    struct Context; // opaque: the per-frame buffers and the state kept per plot

    // Size of a plot given 0 in a component of BeginPlot's size, pixels.
    constexpr float kDefaultWidth = 400.0f;
    constexpr float kDefaultHeight = 300.0f;

    // Creates a context and makes it the current one. Call once after ImGui::CreateContext.
    Context* CreateContext();
    // Destroys context, or the current one when null. Call before ImGui::DestroyContext.
    void DestroyContext(Context* context = nullptr);

    // Starts a plot in the current ImGui window. size in pixels as for ImGui items: 0 takes the
    // default, a negative component the rest of the available width or height minus its
    // magnitude. The title is also the plot's ID; text after "##" is not shown. Returns false
    // when the plot is clipped or the window collapsed: then call nothing else, not EndPlot.
    bool BeginPlot(const char* title, ImVec2 size = ImVec2(0, 0));

    // Labels of the x and y axis; null or empty for none. wholeXTicks: x counts something (a
    // generation), so its ticks fall on whole numbers only (Plot::wholeXTicks).
    void SetupAxes(const char* xLabel, const char* yLabel, bool wholeXTicks = false);
    // Limits of both axes. always true: these limits this frame. always false: only the first
    // time this plot is shown; later frames keep them. Without a call the axes fit the data (or
    // 0 to 1 when there is none). A zero span is shown as 1 unit around the value; limits that
    // are not finite are ignored.
    void SetupAxesLimits(double xMin, double xMax, double yMin, double yMax, bool always = true);

    // Marker of the next PlotLine only. size <= 0 means kDefaultMarkerSize.
    void SetNextMarkerStyle(Marker marker, float size = -1.0f);
    // Adds a series: point i at x = xStart + i * xScale, y = values[i]. count may be 0 (the
    // legend still names the series). A value that is not a number breaks the line. Text after
    // "##" in label is not shown.
    void PlotLine(const char* label, const float* values, int count, double xScale = 1.0,
                  double xStart = 0.0);

    // Lays out and draws the plot started by the last BeginPlot that returned true.
    void EndPlot();

    // The last plot drawn by EndPlot in the current context.
    const PlotReport& GetLastPlot();

    // The chart's colours in the current ImGui style; DarkTheme() under ImGui::StyleColorsDark.
    Theme StyleTheme();
    // colour packed as ImGui packs it.
    ImU32 ToImU32(Colour colour);
}
