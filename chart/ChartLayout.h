#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The layout of a line chart, computed without a window: a few series of floats plotted against
// an evenly spaced x, with a title, axis labels, "nice" ticks, grid lines and a legend, every
// part placed in pixels and coloured. A back-end draws a layout as it is, so every picture of a
// chart has the same parts in the same places and colours: the workbench's "Data" window draws
// it with Dear ImGui (chart/ImGuiChart.h), `evolve --plot` with cairo into a PNG (chart/CairoChart.h).
// Only text is the back-end's: it measures its own font for the layout (TextMeasure).
//
//     const Chart::Series series[] = {{"Average", average, count, 1.0, 1.0}, ...};
//     Chart::Plot plot;
//     plot.title = "Generation Fitness";
//     plot.series = series;
//     Chart::ComputeLayout(plot, frame, backEnd.Measure(), Chart::DarkTheme(), layout);
//     backEnd.Draw(layout);
//
// A layout keeps its buffers when it is computed again, so a chart of an unchanged shape
// allocates nothing once it has been laid out.
namespace Chart
{
    // An 8-bit RGBA colour, alpha 255 opaque, not premultiplied.
    struct Colour
    {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        uint8_t a = 255;

        bool operator==(const Colour&) const = default;
    };

    // A point in layout pixels: x to the right, y down.
    struct Vec2
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    struct Rect
    {
        Vec2 min; // top left
        Vec2 max; // bottom right
    };

    // Thickness of a series line, of a marker's strokes, of a grid line or outline, pixels.
    constexpr float kLineWeight = 1.5f;
    constexpr float kMarkerWeight = 1.0f;
    constexpr float kRuleWeight = 1.0f;
    // Length of a tick mark, outside the data area, pixels.
    constexpr float kTickLength = 5.0f;
    // Half-width of a marker when the caller gives none, pixels.
    constexpr float kDefaultMarkerSize = 4.0f;

    // Shape drawn at every point of a series, in addition to its line.
    enum class Marker
    {
        None,
        Circle,
        Square,
        Cross,    // an x
        Asterisk, // three crossed strokes
    };

    // Range of both axes, data units.
    struct Limits
    {
        double xMin = 0.0;
        double xMax = 1.0;
        double yMin = 0.0;
        double yMax = 1.0;
    };

    // Colours of everything but the series, which take SeriesColour in plotting order.
    struct Theme
    {
        Colour background; // behind the chart: painted only where nothing else is (a picture's margin)
        Colour frame;      // the whole chart
        Colour area;       // the data area inside the axes
        Colour text;       // title, caption, labels, legend names
        Colour grid;       // grid lines across the data area
        Colour border;     // the data area's outline, tick marks, the legend's outline
        Colour legend;     // the legend box

        bool operator==(const Theme&) const = default;
    };

    // One line of a chart, as its caller gives it.
    struct Series
    {
        std::string_view label;        // the legend's name for it
        const float* values = nullptr; // y of the points, data units; a value that is not finite breaks the line
        int count = 0;                 // points; 0 still names the series in the legend
        double xStart = 0.0;           // x of point 0, data units
        double xScale = 1.0;           // x from one point to the next, data units
        Marker marker = Marker::None;
        float markerSize = kDefaultMarkerSize; // half-width of a marker, pixels
        // Plotting position of the series whose colour it takes; -1: its own position's. Many
        // thin lines of one colour (one run each) can stand beside the line that sums them up.
        int colourOf = -1;
        float weight = kLineWeight; // thickness of its line, pixels
        bool inLegend = true;       // false: no legend row (a line that another one names)
    };

    // A filled range between two curves (the spread of several runs, say), drawn under the
    // series in the colour of the series at colourOf, translucent. It has no legend row of its
    // own and takes no part in fitting the axes: name it in a series' label and give limits.
    struct Band
    {
        const float* low = nullptr;  // lower edge of the points, data units
        const float* high = nullptr; // upper edge, data units
        int count = 0;               // points; a point whose low or high is not finite is left out
        double xStart = 0.0;         // x of point 0, data units
        double xScale = 1.0;         // x from one point to the next, data units
        int colourOf = 0;            // plotting position of the series whose colour it takes
    };

    // What a chart shows.
    struct Plot
    {
        std::string_view title;   // centred on top; empty for none
        std::string_view caption; // a second line under the title; empty for none
        std::string_view xLabel;  // under the x tick labels; empty for none
        std::string_view yLabel;  // left of the y tick labels, reading upwards; empty for none
        bool limitsGiven = false; // false: the axes fit the data, or 0 to 1 when there is none
        Limits limits;            // when given: finite, in any order; a zero span is widened to 1
        bool wholeXTicks = false; // x ticks only on whole numbers, for an x that counts something;
                                  // the x axis then shows at least three whole numbers
        std::span<const Series> series;
        std::span<const Band> bands; // drawn in order, under every series
    };

    // How a back-end measures its text: a plain struct of a function and its context, filled by
    // the back-end.
    struct TextMeasure
    {
        float lineHeight = 13.0f; // height of a line of text, pixels
        // Advance width of text .. textEnd, pixels.
        float (*width)(void* context, const char* text, const char* textEnd) = nullptr;
        void* context = nullptr;
    };

    // A piece of text placed on the chart.
    struct Label
    {
        // Horizontal text: the top left of its line. Vertical text, turned a quarter
        // counter-clockwise to read bottom to top: the point where the top of its line meets
        // its first character, which is its lower left on the screen.
        Vec2 position;
        float width = 0.0f;     // advance width of the text, pixels (upwards for vertical text)
        uint32_t textBegin = 0; // the characters are Layout::text[textBegin, textEnd)
        uint32_t textEnd = 0;
        bool vertical = false;
    };

    struct Tick
    {
        double value = 0.0; // data units
        float pixel = 0.0f; // x of an x tick, y of a y tick, on a whole pixel
        Label label;
    };

    // A series as it is drawn.
    struct SeriesLayout
    {
        int firstPoint = 0; // its points are Layout::points[firstPoint, firstPoint + count)
        int count = 0;
        Colour colour;
        Marker marker = Marker::None; // the series' own; Circle for a one-point series that has none
        float markerSize = kDefaultMarkerSize; // pixels
        float weight = kLineWeight; // thickness of its line, pixels
        bool inLegend = true;    // false: swatch and name are empty and not drawn
        Rect swatch;             // its square in the legend
        Label name;              // its name in the legend
    };

    // A band as it is drawn: one closed outline along its finite points' lower edge forwards,
    // then their upper edge backwards.
    struct BandLayout
    {
        int firstPoint = 0; // its outline is Layout::bandPoints[firstPoint, firstPoint + count)
        int count = 0;
        Colour colour;      // translucent
    };

    // A chart placed in pixels. Back-ends draw, in this order: the frame, the data area, the
    // title and caption, the x then the y ticks (grid line, tick mark, label), the data area's
    // outline, the axis labels, the bands then the series clipped to the data area (lines, then
    // markers), and the legend box with its outline, swatches and names. The workbench's window
    // shows no bands; only the PNG back-end draws them.
    struct Layout
    {
        Theme theme;
        Rect frame;               // the whole chart
        Rect area;                // the data area
        bool limitsGiven = false; // the plot gave its limits; false: they were fitted to the data
        Limits limits;            // given or fitted, before any widening
        Limits shown;             // drawn: in order, a zero span widened to 1 unit around the value
        double xStep = 1.0;       // tick spacing, data units
        double yStep = 1.0;
        Label title;              // a label with no text is not drawn
        Label caption;
        Label xLabel;
        Label yLabel;
        // At least three ticks on each axis (a finer step, or for whole x ticks a wider range,
        // when the spacing alone would give fewer).
        std::vector<Tick> xTicks; // ascending values: left to right
        std::vector<Tick> yTicks; // ascending values: bottom to top
        std::vector<SeriesLayout> series;
        // Points of every series, pixels. A point that is not finite breaks its line.
        std::vector<Vec2> points;
        std::vector<BandLayout> bands;
        std::vector<Vec2> bandPoints; // the bands' outlines, pixels, all finite
        Rect legend;              // the legend box, in the data area's corner where it hides the least
                                  // of the lines; drawn only when there is a series
        std::string text;         // the characters of every label

        std::string_view Text(const Label& label) const
        {
            return std::string_view(text).substr(label.textBegin, label.textEnd - label.textBegin);
        }
    };

    // Colour of the series at plotting position index: a cycle of ten, blue, orange, green,
    // magenta, yellow, brown, cyan, grey, red, purple; the first five clearly apart.
    Colour SeriesColour(int index);

    // The colours of the workbench's dark GUI style, with the window's own background behind.
    Theme DarkTheme();

    // Lays out plot in frame, measuring text with measure, into layout (whose buffers are reused).
    void ComputeLayout(const Plot& plot, Rect frame, const TextMeasure& measure, const Theme& theme, Layout& layout);

    // Pixel position of a data point in layout.
    Vec2 ToPixel(const Layout& layout, double x, double y);

    // The strokes of a Cross or Asterisk marker of half-width size at centre: writes their
    // two ends into ends, stroke by stroke, and returns how many strokes (0 for other markers).
    int MarkerStrokes(Marker marker, Vec2 centre, float size, Vec2 (&ends)[6]);
}
