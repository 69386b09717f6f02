#include "chart/ChartLayout.h"

#include <algorithm>
#include <cmath>

#include "chart/ChartAxis.h"

namespace Chart
{
    namespace
    {
        // Colours that stay apart on a dark background. The first five are the most a chart of
        // the window shows at once (average, maximum, minimum, test, centre): each of them is
        // far from every other in hue or lightness, so that no two lines are mistaken for one
        // another (the deep map's red and purple sat too close to its orange and blue there).
        constexpr Colour kSeriesColours[] = {
            {0x4C, 0x72, 0xB0, 0xFF}, // blue
            {0xDD, 0x84, 0x52, 0xFF}, // orange
            {0x55, 0xA8, 0x68, 0xFF}, // green
            {0xD6, 0x5D, 0xB1, 0xFF}, // magenta
            {0xF0, 0xE4, 0x42, 0xFF}, // yellow
            {0x93, 0x78, 0x60, 0xFF}, // brown
            {0x64, 0xB5, 0xCD, 0xFF}, // cyan
            {0x8C, 0x8C, 0x8C, 0xFF}, // grey
            {0xC4, 0x4E, 0x52, 0xFF}, // red
            {0x81, 0x72, 0xB3, 0xFF}, // purple
        };
        constexpr int kColourCount = sizeof(kSeriesColours) / sizeof(kSeriesColours[0]);

        constexpr float kPadding = 8.0f;       // frame edge to content, pixels
        constexpr float kLabelGap = 4.0f;      // between a tick label or axis label and its neighbour
        constexpr float kXTickSpacing = 60.0f; // wanted pixels between x ticks
        constexpr float kYTickSpacing = 45.0f; // wanted pixels between y ticks
        constexpr int kMinimumTicks = 3;       // labelled ticks on each axis, however small the chart

        // Whole pixels the way the GUI library snaps its own: its floor cuts toward zero, its
        // rounding adds a half and cuts. Kept so that the window draws exactly as it always has.
        float CutToWholePixel(float value)
        {
            return static_cast<float>(static_cast<int>(value));
        }

        float RoundToWholePixel(float value)
        {
            return static_cast<float>(static_cast<int>(value + 0.5f));
        }

        // The smallest limits that hold every finite point; 0 to 1 on an axis without one.
        Limits FitToData(std::span<const Series> series)
        {
            double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
            for (const Series& line : series)
                for (int i = 0; i < line.count; i++)
                {
                    const double x = line.xStart + i * line.xScale;
                    const double y = static_cast<double>(line.values[i]);
                    if (!std::isfinite(x) || !std::isfinite(y))
                        continue;
                    xMin = std::fmin(xMin, x);
                    xMax = std::fmax(xMax, x);
                    yMin = std::fmin(yMin, y);
                    yMax = std::fmax(yMax, y);
                }
            if (xMin > xMax)
                return Limits{};
            return Limits{xMin, xMax, yMin, yMax};
        }

        // Appends text to the layout's characters and returns its label, measured, at (0, 0).
        Label AddLabel(Layout& layout, std::string_view text, const TextMeasure& measure)
        {
            Label label;
            label.textBegin = static_cast<uint32_t>(layout.text.size());
            layout.text.append(text);
            label.textEnd = static_cast<uint32_t>(layout.text.size());
            if (!text.empty())
            {
                const char* begin = layout.text.data() + label.textBegin;
                label.width = measure.width(measure.context, begin, begin + text.size());
            }
            return label;
        }
    }

    Colour SeriesColour(int index)
    {
        if (index < 0)
            index = 0;
        return kSeriesColours[index % kColourCount];
    }

    Theme DarkTheme()
    {
        // The GUI style's colours turned to 8 bits as the GUI library turns them: frame
        // background, window background, text (faded to 15 % for the grid and 50 % for the
        // outlines) and popup background at 80 % of its opacity. Behind them, the window
        // background without its slight transparency.
        Theme theme;
        theme.background = {15, 15, 15, 255};
        theme.frame = {41, 74, 122, 138};
        theme.area = {15, 15, 15, 240};
        theme.text = {255, 255, 255, 255};
        theme.grid = {255, 255, 255, 38};
        theme.border = {255, 255, 255, 128};
        theme.legend = {20, 20, 20, 192};
        return theme;
    }

    Vec2 ToPixel(const Layout& layout, double x, double y)
    {
        const float left = layout.area.min.x, right = layout.area.max.x;
        const float top = layout.area.min.y, bottom = layout.area.max.y;
        const Limits& shown = layout.shown;
        return Vec2{static_cast<float>(left + (x - shown.xMin) / (shown.xMax - shown.xMin) * (right - left)),
                    static_cast<float>(bottom - (y - shown.yMin) / (shown.yMax - shown.yMin) * (bottom - top))};
    }

    namespace
    {
        // Empties the layout's lists, keeping their storage, and sets the limits: given or
        // fitted, then widened where a span is zero.
        void StartLayout(const Plot& plot, Rect frame, const Theme& theme, Layout& layout)
        {
            layout.theme = theme;
            layout.frame = frame;
            layout.text.clear();
            layout.xTicks.clear();
            layout.yTicks.clear();
            layout.series.clear();
            layout.points.clear();
            layout.bands.clear();
            layout.bandPoints.clear();

            layout.limitsGiven = plot.limitsGiven;
            layout.limits = plot.limitsGiven ? plot.limits : FitToData(plot.series);
            Axis::Range xRange = Axis::Shown(layout.limits.xMin, layout.limits.xMax);
            // Three whole numbers at least, so that a single generation still gets three ticks.
            if (plot.wholeXTicks)
                xRange = Axis::WithWholeNumbers(xRange, kMinimumTicks);
            const Axis::Range yRange = Axis::Shown(layout.limits.yMin, layout.limits.yMax);
            layout.shown = Limits{xRange.min, xRange.max, yRange.min, yRange.max};
        }

        // The y ticks' values and labels for a data area from top to bottom (their pixels
        // wait for the area); returns the widest label's width.
        float AddYTicks(float top, float bottom, const TextMeasure& measure, Layout& layout)
        {
            const Axis::Range yRange{layout.shown.yMin, layout.shown.yMax};
            double values[Axis::kMaxTicks];
            char text[64];
            layout.yStep = Axis::TickStep(yRange.max - yRange.min, std::max(2, static_cast<int>((bottom - top) / kYTickSpacing)));
            layout.yStep = Axis::StepWithTicks(yRange, layout.yStep, kMinimumTicks, 0.0);
            const int yTickCount = Axis::Ticks(yRange, layout.yStep, values);
            float yTickWidth = 0.0f;
            for (int i = 0; i < yTickCount; i++)
            {
                Axis::FormatTick(values[i], layout.yStep, text, sizeof(text));
                Tick tick;
                tick.value = values[i];
                tick.label = AddLabel(layout, text, measure);
                yTickWidth = std::max(yTickWidth, tick.label.width);
                layout.yTicks.push_back(tick);
            }
            return yTickWidth;
        }

        // The x ticks under the data area, then the y ticks' pixels beside it.
        void PlaceTicks(const Plot& plot, const TextMeasure& measure, Layout& layout)
        {
            const float left = layout.area.min.x, right = layout.area.max.x, bottom = layout.area.max.y;
            const Axis::Range xRange{layout.shown.xMin, layout.shown.xMax};
            double values[Axis::kMaxTicks];
            char text[64];
            layout.xStep = Axis::TickStep(xRange.max - xRange.min, std::max(2, static_cast<int>((right - left) / kXTickSpacing)));
            // Steps are 1, 2 or 5 times a power of ten: from 1 up, every tick is a whole number.
            if (plot.wholeXTicks && layout.xStep < 1.0)
                layout.xStep = 1.0;
            layout.xStep = Axis::StepWithTicks(xRange, layout.xStep, kMinimumTicks, plot.wholeXTicks ? 1.0 : 0.0);
            const int xTickCount = Axis::Ticks(xRange, layout.xStep, values);
            for (int i = 0; i < xTickCount; i++)
            {
                Axis::FormatTick(values[i], layout.xStep, text, sizeof(text));
                Tick tick;
                tick.value = values[i];
                tick.pixel = RoundToWholePixel(ToPixel(layout, values[i], 0.0).x);
                tick.label = AddLabel(layout, text, measure);
                tick.label.position = Vec2{tick.pixel - 0.5f * tick.label.width, bottom + kTickLength + kLabelGap * 0.5f};
                layout.xTicks.push_back(tick);
            }
            for (Tick& tick : layout.yTicks)
            {
                tick.pixel = RoundToWholePixel(ToPixel(layout, 0.0, tick.value).y);
                tick.label.position = Vec2{left - kTickLength - kLabelGap - tick.label.width, tick.pixel - 0.5f * measure.lineHeight};
            }
        }

        // Title and caption centred on the frame, the axis labels centred on the data area.
        void PlaceTitles(const Plot& plot, float captionTop, const TextMeasure& measure, Layout& layout)
        {
            const Rect frame = layout.frame;
            const float left = layout.area.min.x, right = layout.area.max.x;
            const float top = layout.area.min.y, bottom = layout.area.max.y;
            layout.title = AddLabel(layout, plot.title, measure);
            layout.title.position =
                Vec2{CutToWholePixel(0.5f * (frame.min.x + frame.max.x - layout.title.width)), frame.min.y + kPadding};
            layout.caption = AddLabel(layout, plot.caption, measure);
            layout.caption.position = Vec2{CutToWholePixel(0.5f * (frame.min.x + frame.max.x - layout.caption.width)), captionTop};
            layout.xLabel = AddLabel(layout, plot.xLabel, measure);
            layout.xLabel.position = Vec2{CutToWholePixel(0.5f * (left + right - layout.xLabel.width)), frame.max.y - kPadding - measure.lineHeight};
            layout.yLabel = AddLabel(layout, plot.yLabel, measure);
            layout.yLabel.vertical = true;
            layout.yLabel.position = Vec2{frame.min.x + kPadding, CutToWholePixel(0.5f * (top + bottom + layout.yLabel.width))};
        }

        // Every series' points, colour, marker and legend name; returns the widest name's width.
        float AddSeries(const Plot& plot, const TextMeasure& measure, Layout& layout)
        {
            float nameWidth = 0.0f;
            for (size_t s = 0; s < plot.series.size(); s++)
            {
                const Series& line = plot.series[s];
                SeriesLayout series;
                series.firstPoint = static_cast<int>(layout.points.size());
                series.count = std::max(0, line.values != nullptr ? line.count : 0);
                series.colour = SeriesColour(line.colourOf >= 0 ? line.colourOf : static_cast<int>(s));
                series.marker = line.marker;
                // A lone point draws no line: without a marker the series would not show at all.
                if (series.marker == Marker::None && series.count == 1)
                    series.marker = Marker::Circle;
                series.markerSize = line.markerSize > 0.0f ? line.markerSize : kDefaultMarkerSize;
                series.weight = line.weight > 0.0f ? line.weight : kLineWeight;
                series.inLegend = line.inLegend;
                if (series.inLegend)
                {
                    series.name = AddLabel(layout, line.label, measure);
                    nameWidth = std::max(nameWidth, series.name.width);
                }
                for (int i = 0; i < series.count; i++)
                {
                    const double y = static_cast<double>(line.values[i]);
                    Vec2 point = ToPixel(layout, line.xStart + i * line.xScale, y);
                    if (!std::isfinite(y))
                        point.y = NAN;
                    layout.points.push_back(point);
                }
                layout.series.push_back(series);
            }
            return nameWidth;
        }

        void AddBands(const Plot& plot, Layout& layout)
        {
            for (const Band& band : plot.bands)
            {
                BandLayout shape;
                shape.firstPoint = static_cast<int>(layout.bandPoints.size());
                shape.colour = SeriesColour(band.colourOf);
                shape.colour.a = 96;
                const int count = band.low != nullptr && band.high != nullptr ? std::max(0, band.count) : 0;
                const auto finite = [&band](int i) { return std::isfinite(band.low[i]) && std::isfinite(band.high[i]); };
                for (int i = 0; i < count; i++)
                    if (finite(i))
                        layout.bandPoints.push_back(ToPixel(layout, band.xStart + i * band.xScale, band.low[i]));
                for (int i = count - 1; i >= 0; i--)
                    if (finite(i))
                        layout.bandPoints.push_back(ToPixel(layout, band.xStart + i * band.xScale, band.high[i]));
                shape.count = static_cast<int>(layout.bandPoints.size()) - shape.firstPoint;
                layout.bands.push_back(shape);
            }
        }

        // Length of the segment a .. b inside rect, pixels (Liang and Barsky's clipping).
        float LengthInside(Vec2 a, Vec2 b, const Rect& rect)
        {
            const float dx = b.x - a.x, dy = b.y - a.y;
            float enter = 0.0f, leave = 1.0f;
            const float p[4] = {-dx, dx, -dy, dy};
            const float q[4] = {a.x - rect.min.x, rect.max.x - a.x, a.y - rect.min.y, rect.max.y - a.y};
            for (int i = 0; i < 4; i++)
            {
                if (p[i] == 0.0f)
                {
                    if (q[i] < 0.0f)
                        return 0.0f;
                    continue;
                }
                const float t = q[i] / p[i];
                if (p[i] < 0.0f)
                    enter = std::max(enter, t);
                else
                    leave = std::min(leave, t);
            }
            return leave > enter ? (leave - enter) * std::hypot(dx, dy) : 0.0f;
        }

        // How much of the series a legend box at rect would hide: the length of line under it,
        // and for every point under it as much as a marker's width, so that lone points count.
        float HiddenUnder(const Rect& rect, const Layout& layout)
        {
            const auto finite = [](Vec2 point) { return std::isfinite(point.x) && std::isfinite(point.y); };
            float hidden = 0.0f;
            for (const SeriesLayout& series : layout.series)
            {
                const Vec2* points = layout.points.data() + series.firstPoint;
                for (int i = 0; i < series.count; i++)
                {
                    if (!finite(points[i]))
                        continue;
                    if (points[i].x >= rect.min.x && points[i].x <= rect.max.x && points[i].y >= rect.min.y &&
                        points[i].y <= rect.max.y)
                        hidden += 2.0f * series.markerSize;
                    if (i > 0 && finite(points[i - 1]))
                        hidden += LengthInside(points[i - 1], points[i], rect);
                }
            }
            return hidden;
        }

        // The legend in the corner of the data area where it hides the least of the lines:
        // upper left, upper right, lower right, lower left, in that order when they tie. A
        // swatch and the name of every series in the legend, names nameWidth wide at the most.
        void PlaceLegend(float nameWidth, float fontSize, Layout& layout)
        {
            const float swatch = fontSize * 0.75f;
            int rows = 0;
            for (const SeriesLayout& series : layout.series)
                rows += series.inLegend ? 1 : 0;
            const Vec2 size{kLabelGap * 3.0f + swatch + nameWidth, kLabelGap + rows * (fontSize + kLabelGap)};
            const Rect& area = layout.area;
            const Vec2 corners[] = {
                {area.min.x + kPadding, area.min.y + kPadding},
                {area.max.x - kPadding - size.x, area.min.y + kPadding},
                {area.max.x - kPadding - size.x, area.max.y - kPadding - size.y},
                {area.min.x + kPadding, area.max.y - kPadding - size.y},
            };
            Vec2 boxMin = corners[0];
            float least = INFINITY;
            for (const Vec2& corner : corners)
            {
                const float hidden = HiddenUnder(Rect{corner, Vec2{corner.x + size.x, corner.y + size.y}}, layout);
                if (hidden < least)
                {
                    least = hidden;
                    boxMin = corner;
                }
            }
            // Whole pixels, as the upper left corner always was, so that the box's outline is sharp.
            boxMin = Vec2{CutToWholePixel(boxMin.x), CutToWholePixel(boxMin.y)};

            rows = 0;
            for (SeriesLayout& series : layout.series)
            {
                if (!series.inLegend)
                    continue;
                const float rowTop = boxMin.y + kLabelGap + rows * (fontSize + kLabelGap);
                ++rows;
                const Vec2 swatchMin{boxMin.x + kLabelGap, rowTop + 0.5f * (fontSize - swatch)};
                series.swatch = Rect{swatchMin, Vec2{swatchMin.x + swatch, swatchMin.y + swatch}};
                series.name.position = Vec2{swatchMin.x + swatch + kLabelGap, rowTop};
            }
            layout.legend = Rect{boxMin, Vec2{boxMin.x + size.x, boxMin.y + size.y}};
        }
    }

    void ComputeLayout(const Plot& plot, Rect frame, const TextMeasure& measure, const Theme& theme, Layout& layout)
    {
        const float fontSize = measure.lineHeight;
        StartLayout(plot, frame, theme, layout);

        // Rows from the top: title, caption, data area, x tick labels, x label. Columns from the
        // left: y label, y tick labels, data area.
        float top = frame.min.y + kPadding;
        if (!plot.title.empty())
            top += fontSize + kLabelGap;
        const float captionTop = top;
        if (!plot.caption.empty())
            top += fontSize + kLabelGap;
        float bottom = frame.max.y - kPadding - fontSize - kLabelGap - kTickLength;
        if (!plot.xLabel.empty())
            bottom -= fontSize + kLabelGap;
        if (bottom < top + 1.0f)
            bottom = top + 1.0f;

        // The y tick labels' width decides where the data area starts.
        const float yTickWidth = AddYTicks(top, bottom, measure, layout);
        float left = frame.min.x + kPadding + yTickWidth + kLabelGap + kTickLength;
        if (!plot.yLabel.empty())
            left += fontSize + kLabelGap;
        // Room on the right for half the label of the last x tick.
        float right = frame.max.x - 2.0f * kPadding;
        if (right < left + 1.0f)
            right = left + 1.0f;
        layout.area = Rect{{left, top}, {right, bottom}};

        PlaceTicks(plot, measure, layout);
        PlaceTitles(plot, captionTop, measure, layout);
        const float nameWidth = AddSeries(plot, measure, layout);
        AddBands(plot, layout);
        PlaceLegend(nameWidth, fontSize, layout);
    }

    namespace
    {
        // Stroke number stroke of a marker: from centre - (dx, dy) to centre + (dx, dy).
        void SetStroke(Vec2 (&ends)[6], int stroke, Vec2 centre, float dx, float dy)
        {
            ends[2 * stroke] = {centre.x - dx, centre.y - dy};
            ends[2 * stroke + 1] = {centre.x + dx, centre.y + dy};
        }
    }

    int MarkerStrokes(Marker marker, Vec2 c, float size, Vec2 (&ends)[6])
    {
        switch (marker)
        {
        case Marker::Cross:
        {
            const float r = size * 0.7071f;
            SetStroke(ends, 0, c, r, r);
            SetStroke(ends, 1, c, r, -r);
            return 2;
        }
        case Marker::Asterisk:
        {
            // Strokes at 90, 30 and -30 degrees: six spokes 60 degrees apart.
            const float cx = size * 0.8660254f, cy = size * 0.5f;
            SetStroke(ends, 0, c, 0.0f, size);
            SetStroke(ends, 1, c, cx, cy);
            SetStroke(ends, 2, c, cx, -cy);
            return 3;
        }
        case Marker::None:
        case Marker::Circle:
        case Marker::Square:
            break;
        }
        return 0;
    }
}
