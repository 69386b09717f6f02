/*
 * Draws line charts into the current Dear ImGui window in immediate-mode style and records what it
 * drew. A caller first makes a context with CreateContext. Each frame it then calls BeginPlot and,
 * only when that returns true, SetupAxes, SetupAxesLimits and PlotLine, with SetNextMarkerStyle
 * before the PlotLine it applies to, and finally EndPlot. The calls before EndPlot only collect
 * the title, labels, limits and points in the current Context. EndPlot takes or fits the limits,
 * asks Axis for ticks, lays out the rows and columns, draws everything into the window's draw list
 * and fills lastPlot. Limits given without always are kept per plot ID in PlotMemory across
 * frames.
 */
#include "chart/Chart.h"

#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "chart/ChartAxis.h"

namespace Chart
{
    namespace
    {
        // The "deep" colour map: muted colours that stay apart on a dark background.
        constexpr ImU32 kDeepColours[] = {
            IM_COL32(0x4C, 0x72, 0xB0, 0xFF), // blue
            IM_COL32(0xDD, 0x84, 0x52, 0xFF), // orange
            IM_COL32(0x55, 0xA8, 0x68, 0xFF), // green
            IM_COL32(0xC4, 0x4E, 0x52, 0xFF), // red
            IM_COL32(0x81, 0x72, 0xB3, 0xFF), // purple
            IM_COL32(0x93, 0x78, 0x60, 0xFF), // brown
            IM_COL32(0xDA, 0x8B, 0xC3, 0xFF), // pink
            IM_COL32(0x8C, 0x8C, 0x8C, 0xFF), // grey
            IM_COL32(0xCC, 0xB9, 0x74, 0xFF), // olive
            IM_COL32(0x64, 0xB5, 0xCD, 0xFF), // cyan
        };
        // There are ten colours; SeriesColour cycles through them by series index.
        constexpr int kColourCount = sizeof(kDeepColours) / sizeof(kDeepColours[0]);

        constexpr float kPadding = 8.0f;         // frame edge to content, pixels
        constexpr float kLabelGap = 4.0f;        // between a tick label or axis label and its neighbour
        constexpr float kTickLength = 5.0f;
        // The data area's size is divided by these to get the tick count asked of Axis::TickStep:
        // a 600-pixel-wide area asks for 10 x ticks.
        constexpr float kXTickSpacing = 60.0f;   // wanted pixels between x ticks
        constexpr float kYTickSpacing = 45.0f;   // wanted pixels between y ticks
        constexpr float kLineWeight = 1.5f;
        constexpr float kMarkerWeight = 1.0f;

        struct Point
        {
            double x;
            double y;
        };

        // One PlotLine call. Its points are count consecutive entries of Context::points starting
        // at firstPoint, and it keeps the marker style that was pending when it was added.
        struct Series
        {
            std::string label;
            int firstPoint = 0; // into Context::points
            int count = 0;
            ImU32 colour = 0;
            Marker marker = Marker::None;
            float markerSize = kDefaultMarkerSize;
        };

        // State that outlives a frame, one per plot ID.
        struct PlotMemory
        {
            ImGuiID id = 0;
            bool hasLimits = false; // limits set by SetupAxesLimits(..., always false)
            Limits limits;
        };
    }

    // All chart state. One context is current at a time, and BeginPlot resets the per-plot fields.
    struct Context
    {
        // The plot between BeginPlot and EndPlot.
        bool inPlot = false;
        ImGuiID plotId = 0;
        ImRect frame;
        std::string title;
        std::string xLabel;
        std::string yLabel;
        // True when this frame's limits come from SetupAxesLimits or from memory; otherwise
        // EndPlot fits them to the points.
        bool limitsGiven = false;
        Limits limits;

        // Series of the current plot. The vector is never shrunk: seriesCount says how many of
        // its elements are in use, so their label strings keep their storage between frames.
        std::vector<Series> series;
        int seriesCount = 0;
        // The points of every series in this plot, laid end to end; BeginPlot clears them.
        std::vector<Point> points;

        // The marker style waiting for the next PlotLine, which takes it and resets the marker to
        // none.
        Marker nextMarker = Marker::None;
        float nextMarkerSize = kDefaultMarkerSize;

        std::vector<PlotMemory> memories;
        // Filled by each EndPlot and read through GetLastPlot.
        PlotReport lastPlot;
    };

    namespace
    {
        // The context that every call works on. CreateContext sets it and DestroyContext clears
        // it.
        Context* currentContext = nullptr;

        Context& Current()
        {
            IM_ASSERT(currentContext != nullptr && "No chart context. Forgot to call Chart::CreateContext()?");
            return *currentContext;
        }

        // Searches linearly by plot ID and adds a memory with no limits the first time an ID is
        // seen. The reference holds only until the next entry is added, since push_back may move
        // the vector's elements; callers use it at once.
        PlotMemory& MemoryOf(Context& context, ImGuiID id)
        {
            for (PlotMemory& memory : context.memories)
                if (memory.id == id)
                    return memory;
            context.memories.push_back(PlotMemory{id, false, Limits{}});
            return context.memories.back();
        }

        // SetupAxesLimits ignores a call with any NaN or infinite bound and keeps whatever limits
        // were already in force.
        bool AllFinite(const Limits& limits)
        {
            return std::isfinite(limits.xMin) && std::isfinite(limits.xMax) && std::isfinite(limits.yMin) &&
                   std::isfinite(limits.yMax);
        }

        // The smallest limits that hold every finite point; 0 to 1 on an axis without one.
        Limits FitToData(const std::vector<Point>& points)
        {
            double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
            for (const Point& point : points)
            {
                // A point is dropped when either coordinate is not finite, so a NaN value also
                // leaves its x out. For example, (0,3), (1,NaN) and (2,-1) give x from 0 to 2 and
                // y from -1 to 3.
                if (!std::isfinite(point.x) || !std::isfinite(point.y))
                    continue;
                xMin = std::fmin(xMin, point.x);
                xMax = std::fmax(xMax, point.x);
                yMin = std::fmin(yMin, point.y);
                yMax = std::fmax(yMax, point.y);
            }
            // The infinities stay, with xMin above xMax, only when no point was finite.
            if (xMin > xMax)
                return Limits{};
            return Limits{xMin, xMax, yMin, yMax};
        }

        // Text turned a quarter counter-clockwise, reading bottom to top; pos is where the left
        // edge of the text's first glyph meets the top of the line, after the turn: its lower left.
        void AddTextVertical(ImDrawList* drawList, ImVec2 pos, ImU32 colour, const char* text, const char* textEnd)
        {
            ImFont* font = ImGui::GetFont();
            // Glyph metrics are stored at the font's base size, and this ratio scales them to the
            // current size: 0.5 for a 26-pixel font drawn at 13.
            const float scale = ImGui::GetFontSize() / font->FontSize;
            for (const char* s = text; s < textEnd;)
            {
                unsigned int c = static_cast<unsigned char>(*s);
                // An ASCII byte is one character. Other bytes are decoded as UTF-8, and
                // ImTextCharFromUtf8 returns how many bytes it used.
                if (c < 0x80)
                    s += 1;
                else
                    s += ImTextCharFromUtf8(&c, s, textEnd);
                const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
                // A character with no glyph is skipped and adds no advance.
                if (glyph == nullptr)
                    continue;
                // Glyph x runs up the screen, glyph y (downwards in the glyph) runs right.
                const ImVec2 a(pos.x + glyph->Y0 * scale, pos.y - glyph->X0 * scale);
                const ImVec2 b(pos.x + glyph->Y0 * scale, pos.y - glyph->X1 * scale);
                const ImVec2 d(pos.x + glyph->Y1 * scale, pos.y - glyph->X1 * scale);
                const ImVec2 e(pos.x + glyph->Y1 * scale, pos.y - glyph->X0 * scale);
                // Each corner takes the UV of the same glyph corner, so the atlas image turns with
                // the quad. At scale 1 and pos (10, 100), a glyph with X0 0, X1 7, Y0 2 and Y1 12
                // fills x 12 to 22 and y 93 to 100. An invisible glyph, such as a space, draws
                // nothing but still advances.
                if (glyph->Visible)
                {
                    // Six indices and four vertices draw the quad as two triangles.
                    drawList->PrimReserve(6, 4);
                    drawList->PrimQuadUV(a, b, d, e, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V0),
                                         ImVec2(glyph->U1, glyph->V1), ImVec2(glyph->U0, glyph->V1), colour);
                }
                // Advancing up the screen lowers y, so the next glyph starts above this one.
                pos.y -= glyph->AdvanceX * scale;
            }
        }

        void DrawMarker(ImDrawList* drawList, ImVec2 centre, Marker marker, float size, ImU32 colour)
        {
            switch (marker)
            {
            case Marker::None:
                break;
            case Marker::Circle:
                // The circle is drawn with 12 segments.
                drawList->AddCircleFilled(centre, size, colour, 12);
                break;
            case Marker::Square:
                drawList->AddRectFilled(ImVec2(centre.x - size, centre.y - size), ImVec2(centre.x + size, centre.y + size),
                                        colour);
                break;
            case Marker::Cross:
            {
                // Dividing size by the square root of two puts each diagonal's ends on the circle
                // of radius size, so a cross spans as far as a circle marker.
                const float r = size * 0.7071f;
                drawList->AddLine(ImVec2(centre.x - r, centre.y - r), ImVec2(centre.x + r, centre.y + r), colour, kMarkerWeight);
                drawList->AddLine(ImVec2(centre.x - r, centre.y + r), ImVec2(centre.x + r, centre.y - r), colour, kMarkerWeight);
                break;
            }
            case Marker::Asterisk:
            {
                // Strokes at 90, 30 and -30 degrees: six spokes 60 degrees apart.
                const float cx = size * 0.8660254f, cy = size * 0.5f;
                drawList->AddLine(ImVec2(centre.x, centre.y - size), ImVec2(centre.x, centre.y + size), colour, kMarkerWeight);
                drawList->AddLine(ImVec2(centre.x - cx, centre.y - cy), ImVec2(centre.x + cx, centre.y + cy), colour, kMarkerWeight);
                drawList->AddLine(ImVec2(centre.x - cx, centre.y + cy), ImVec2(centre.x + cx, centre.y - cy), colour, kMarkerWeight);
                break;
            }
            }
        }
    }

    Context* CreateContext()
    {
        Context* context = new Context();
        // The new context becomes current and replaces any previous current one without destroying
        // it. The caller owns the returned pointer.
        currentContext = context;
        return context;
    }

    void DestroyContext(Context* context)
    {
        // Null means the current context. Deleting the current context also clears the pointer, so
        // a later call meets Current's assertion instead of the deleted object.
        if (context == nullptr)
            context = currentContext;
        if (context == currentContext)
            currentContext = nullptr;
        delete context;
    }

    bool BeginPlot(const char* title, ImVec2 size)
    {
        Context& context = Current();
        IM_ASSERT(!context.inPlot && "Chart::BeginPlot inside a plot. Forgot to call Chart::EndPlot()?");
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // A collapsed or hidden window skips its items. Returning false before ItemSize means the
        // plot takes no space, and EndPlot must not be called.
        if (window->SkipItems)
            return false;

        const ImGuiID id = window->GetID(title);
        // A zero width or height takes kDefaultWidth or kDefaultHeight. ImGui turns a negative one
        // into the room left to the region's edge less its magnitude.
        const ImVec2 itemSize = ImGui::CalcItemSize(size, kDefaultWidth, kDefaultHeight);
        const ImRect frame(window->DC.CursorPos,
                           ImVec2(window->DC.CursorPos.x + itemSize.x, window->DC.CursorPos.y + itemSize.y));
        // ItemSize advances the layout cursor even when ItemAdd then rejects the item as clipped,
        // so what follows keeps its place while the plot is scrolled out of view.
        ImGui::ItemSize(frame);
        if (!ImGui::ItemAdd(frame, id))
            return false;

        context.inPlot = true;
        context.plotId = id;
        context.frame = frame;
        // FindRenderedTextEnd stops at "##", so "Speed##2" shows "Speed" while the whole string
        // still makes the ID.
        context.title.assign(title, ImGui::FindRenderedTextEnd(title));
        context.xLabel.clear();
        context.yLabel.clear();
        context.limitsGiven = false;
        context.seriesCount = 0;
        context.points.clear();
        // A marker style set before BeginPlot is dropped here and is not carried into this plot.
        context.nextMarker = Marker::None;

        const PlotMemory& memory = MemoryOf(context, id);
        // Limits remembered from an earlier SetupAxesLimits(..., false) apply from the start of
        // each later frame.
        if (memory.hasLimits)
        {
            context.limitsGiven = true;
            context.limits = memory.limits;
        }
        return true;
    }

    void SetupAxes(const char* xLabel, const char* yLabel)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::SetupAxes outside a plot. Call it after Chart::BeginPlot() returned true.");
        // A null label becomes empty, and an empty label gets no row or column in EndPlot.
        context.xLabel.assign(xLabel != nullptr ? xLabel : "");
        context.yLabel.assign(yLabel != nullptr ? yLabel : "");
    }

    void SetupAxesLimits(double xMin, double xMax, double yMin, double yMax, bool always)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::SetupAxesLimits outside a plot. Call it after Chart::BeginPlot() returned true.");
        const Limits limits{xMin, xMax, yMin, yMax};
        if (!AllFinite(limits))
            return;
        PlotMemory& memory = MemoryOf(context, context.plotId);
        // Without always, only the first call for this plot ID counts: it stores the limits. Later
        // frames find hasLimits set and return here, keeping the stored limits that BeginPlot
        // already applied. With always, the limits apply to this frame only and the memory stays
        // as it was.
        if (!always)
        {
            if (memory.hasLimits)
                return;
            memory.hasLimits = true;
            memory.limits = limits;
        }
        context.limitsGiven = true;
        context.limits = limits;
    }

    void SetNextMarkerStyle(Marker marker, float size)
    {
        Context& context = Current();
        context.nextMarker = marker;
        // A size of zero or less, or NaN (NaN > 0 is false), falls back to the default.
        context.nextMarkerSize = size > 0.0f ? size : kDefaultMarkerSize;
    }

    void PlotLine(const char* label, const float* values, int count, double xScale, double xStart)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::PlotLine outside a plot. Call it after Chart::BeginPlot() returned true.");
        // A negative count or null values give an empty series, which still takes a colour and a
        // legend row.
        if (count < 0 || values == nullptr)
            count = 0;

        // Series slots are reused across frames. A new slot is added only when this plot has more
        // series than in any earlier frame.
        if (context.seriesCount == static_cast<int>(context.series.size()))
            context.series.emplace_back();
        Series& series = context.series[context.seriesCount];
        series.label.assign(label);
        series.firstPoint = static_cast<int>(context.points.size());
        series.count = count;
        // The colour follows the series' position in this plot, so the third PlotLine is green
        // every frame.
        series.colour = SeriesColour(context.seriesCount);
        series.marker = context.nextMarker;
        series.markerSize = context.nextMarkerSize;
        context.seriesCount++;
        context.nextMarker = Marker::None;

        for (int i = 0; i < count; i++)
            context.points.push_back(Point{xStart + i * xScale, static_cast<double>(values[i])});
    }

    void EndPlot()
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::EndPlot without a plot. Call it only when Chart::BeginPlot() returned true.");
        context.inPlot = false;

        ImDrawList* drawList = ImGui::GetWindowDrawList();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fontSize = ImGui::GetFontSize();
        const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
        // Grid lines and borders use the text colour at 15 and 50 percent of its alpha.
        const ImU32 gridColour = ImGui::GetColorU32(ImGuiCol_Text, 0.15f);
        const ImU32 borderColour = ImGui::GetColorU32(ImGuiCol_Text, 0.5f);

        PlotReport& report = context.lastPlot;
        report.title = context.title;
        report.limitsGiven = context.limitsGiven;
        // Limits are fitted only when none were given. Axis::Shown then gives the range the axes
        // span, and both the mapping and the ticks use that range.
        report.limits = context.limitsGiven ? context.limits : FitToData(context.points);
        const Axis::Range xRange = Axis::Shown(report.limits.xMin, report.limits.xMax);
        const Axis::Range yRange = Axis::Shown(report.limits.yMin, report.limits.yMax);
        report.shown = Limits{xRange.min, xRange.max, yRange.min, yRange.max};

        // Rows from the top: title, data area, x tick labels, x label. Columns from the left:
        // y label, y tick labels, data area.
        const ImRect& frame = context.frame;
        float top = frame.Min.y + kPadding;
        if (!context.title.empty())
            top += fontSize + kLabelGap;
        // With a 300-pixel-high frame at y 0, a 13-pixel font, a title and an x label, top is 8 +
        // 17 = 25. Bottom is 300 - 8 - 13 - 4 - 5 - 17 = 253, which leaves room below the area for
        // the tick marks, their labels and the x label.
        float bottom = frame.Max.y - kPadding - fontSize - kLabelGap - kTickLength;
        if (!context.xLabel.empty())
            bottom -= fontSize + kLabelGap;
        // The area is kept at least one pixel high, so the map to the screen never divides by zero
        // or flips.
        if (bottom < top + 1.0f)
            bottom = top + 1.0f;

        // Y ticks come before the left edge, because that edge depends on the widest y tick label.
        // At least 2 ticks are asked for, and the 228-pixel area above asks for 5.
        const double yStep = Axis::TickStep(yRange.max - yRange.min, ImMax(2, static_cast<int>((bottom - top) / kYTickSpacing)));
        Axis::Ticks(yRange, yStep, report.yTicks);
        char label[64];
        float yTickWidth = 0.0f;
        for (double tick : report.yTicks)
        {
            Axis::FormatTick(tick, yStep, label, sizeof(label));
            yTickWidth = ImMax(yTickWidth, ImGui::CalcTextSize(label).x);
        }
        // Moving left from the area, the columns are the tick mark, a gap, the widest y tick
        // label, then the y label column and the padding.
        float left = frame.Min.x + kPadding + yTickWidth + kLabelGap + kTickLength;
        if (!context.yLabel.empty())
            left += fontSize + kLabelGap;
        // Room on the right for half the label of the last x tick.
        float right = frame.Max.x - 2.0f * kPadding;
        if (right < left + 1.0f)
            right = left + 1.0f;

        // X ticks need the final width, so they are computed after left and right.
        const double xStep = Axis::TickStep(xRange.max - xRange.min, ImMax(2, static_cast<int>((right - left) / kXTickSpacing)));
        Axis::Ticks(xRange, xStep, report.xTicks);

        const ImRect area(left, top, right, bottom);
        report.frameMin = frame.Min;
        report.frameMax = frame.Max;
        report.areaMin = area.Min;
        report.areaMax = area.Max;
        // These are linear maps from data to screen: xRange.min lands on left and xRange.max on
        // right. The y map is flipped, so yRange.min lands on bottom.
        auto toScreenX = [&](double x) {
            return static_cast<float>(left + (x - xRange.min) / (xRange.max - xRange.min) * (right - left));
        };
        auto toScreenY = [&](double y) {
            return static_cast<float>(bottom - (y - yRange.min) / (yRange.max - yRange.min) * (bottom - top));
        };

        drawList->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
        drawList->AddRectFilled(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_WindowBg));

        if (!context.title.empty())
        {
            const float width = ImGui::CalcTextSize(context.title.c_str()).x;
            // The title is centred over the whole frame and floored to a whole pixel so the text
            // is not blurred.
            drawList->AddText(ImVec2(ImFloor(0.5f * (frame.Min.x + frame.Max.x - width)), frame.Min.y + kPadding), textColour,
                              context.title.c_str());
        }

        for (double tick : report.xTicks)
        {
            // The tick position is rounded to a whole pixel so one-pixel grid lines stay sharp.
            const float x = IM_ROUND(toScreenX(tick));
            drawList->AddLine(ImVec2(x, top), ImVec2(x, bottom), gridColour);
            drawList->AddLine(ImVec2(x, bottom), ImVec2(x, bottom + kTickLength), borderColour);
            Axis::FormatTick(tick, xStep, label, sizeof(label));
            const float width = ImGui::CalcTextSize(label).x;
            // Each label is centred under its tick, half a gap below the tick mark.
            drawList->AddText(ImVec2(x - 0.5f * width, bottom + kTickLength + kLabelGap * 0.5f), textColour, label);
        }
        for (double tick : report.yTicks)
        {
            const float y = IM_ROUND(toScreenY(tick));
            drawList->AddLine(ImVec2(left, y), ImVec2(right, y), gridColour);
            drawList->AddLine(ImVec2(left - kTickLength, y), ImVec2(left, y), borderColour);
            Axis::FormatTick(tick, yStep, label, sizeof(label));
            const ImVec2 textSize = ImGui::CalcTextSize(label);
            // Each label is right-aligned against its tick mark and centred on its grid line.
            drawList->AddText(ImVec2(left - kTickLength - kLabelGap - textSize.x, y - 0.5f * textSize.y), textColour, label);
        }
        // The border is drawn after the grid lines, so it lies over their ends.
        drawList->AddRect(area.Min, area.Max, borderColour);

        if (!context.xLabel.empty())
        {
            const float width = ImGui::CalcTextSize(context.xLabel.c_str()).x;
            drawList->AddText(ImVec2(ImFloor(0.5f * (left + right - width)), frame.Max.y - kPadding - fontSize), textColour,
                              context.xLabel.c_str());
        }
        if (!context.yLabel.empty())
        {
            const char* text = context.yLabel.c_str();
            const char* textEnd = text + context.yLabel.size();
            const float width = ImGui::CalcTextSize(text, textEnd).x;
            // AddTextVertical takes the lower end of the text, so starting at the area's middle
            // plus half the text's width centres the label vertically on the area.
            AddTextVertical(drawList, ImVec2(frame.Min.x + kPadding, ImFloor(0.5f * (top + bottom + width))), textColour, text,
                            textEnd);
        }

        // Series, clipped to the data area.
        drawList->PushClipRect(area.Min, area.Max, true);
        for (int s = 0; s < context.seriesCount; s++)
        {
            const Series& series = context.series[s];
            const Point* points = context.points.data() + series.firstPoint;
            for (int i = 1; i < series.count; i++)
            {
                const Point& a = points[i - 1];
                const Point& b = points[i];
                // A segment is skipped when either end's y is not finite, so a NaN splits the line
                // into separate runs.
                if (!std::isfinite(a.y) || !std::isfinite(b.y))
                    continue;
                drawList->AddLine(ImVec2(toScreenX(a.x), toScreenY(a.y)), ImVec2(toScreenX(b.x), toScreenY(b.y)), series.colour,
                                  kLineWeight);
            }
            // Markers go only on points with a finite y, under the same clip as the lines.
            if (series.marker != Marker::None)
                for (int i = 0; i < series.count; i++)
                    if (std::isfinite(points[i].y))
                        DrawMarker(drawList, ImVec2(toScreenX(points[i].x), toScreenY(points[i].y)), series.marker,
                                   series.markerSize, series.colour);
        }
        // Popping restores the window's clip before the legend is drawn.
        drawList->PopClipRect();

        // Legend in the upper left corner of the data area: a swatch and the name of every series.
        report.series.resize(context.seriesCount);
        float legendWidth = 0.0f;
        for (int s = 0; s < context.seriesCount; s++)
        {
            const Series& series = context.series[s];
            report.series[s].label = series.label;
            report.series[s].count = series.count;
            report.series[s].colour = series.colour;
            report.series[s].marker = series.marker;
            // The third argument hides text after "##", which matches what FindRenderedTextEnd
            // lets AddText draw below.
            legendWidth = ImMax(legendWidth, ImGui::CalcTextSize(series.label.c_str(), nullptr, true).x);
        }
        if (context.seriesCount > 0)
        {
            const float swatch = fontSize * 0.75f;
            const ImVec2 boxMin(left + kPadding, top + kPadding);
            // The box is three gaps, the swatch and the widest label wide. Its height is one gap
            // plus a row of fontSize + gap per series: with a 13-pixel font and two series, 4 + 2
            // * 17 = 38 pixels.
            const ImVec2 boxMax(boxMin.x + kLabelGap * 3.0f + swatch + legendWidth,
                                boxMin.y + kLabelGap + context.seriesCount * (fontSize + kLabelGap));
            // The box is filled with the popup background at 80 percent alpha, so series behind it
            // still show faintly.
            drawList->AddRectFilled(boxMin, boxMax, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.8f));
            drawList->AddRect(boxMin, boxMax, borderColour);
            for (int s = 0; s < context.seriesCount; s++)
            {
                const Series& series = context.series[s];
                const float rowTop = boxMin.y + kLabelGap + s * (fontSize + kLabelGap);
                // The swatch, three quarters of the font size, is centred vertically in its row.
                const ImVec2 swatchMin(boxMin.x + kLabelGap, rowTop + 0.5f * (fontSize - swatch));
                drawList->AddRectFilled(swatchMin, ImVec2(swatchMin.x + swatch, swatchMin.y + swatch), series.colour);
                const char* text = series.label.c_str();
                drawList->AddText(ImVec2(swatchMin.x + swatch + kLabelGap, rowTop), textColour, text,
                                  ImGui::FindRenderedTextEnd(text));
            }
        }
    }

    ImU32 SeriesColour(int index)
    {
        // A negative index takes the first colour. Other indexes wrap around, so index 12 gives 12
        // % 10 = 2, the third colour.
        if (index < 0)
            index = 0;
        return kDeepColours[index % kColourCount];
    }

    const PlotReport& GetLastPlot()
    {
        // Returns a reference into the context. The next EndPlot overwrites it, and it is gone
        // after DestroyContext.
        return Current().lastPlot;
    }
}
