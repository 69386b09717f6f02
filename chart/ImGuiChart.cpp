/*
 * Implements the chart API of chart/ImGuiChart.h on top of Dear ImGui, keeping all state in one
 * current Context. BeginPlot reserves the item rectangle and resets the per-plot fields.
 * SetupAxes, SetupAxesLimits and SetNextMarkerStyle record settings, and PlotLine copies each
 * label and its values into buffers that are reused from frame to frame. EndPlot turns those
 * copies into Series, calls ComputeLayout into lastPlot.layout, and draws that layout into the
 * window's draw list. PlotMemory entries, keyed by plot ID, carry limits given with always false
 * across frames, so calls must run CreateContext first, then BeginPlot returning true, the setup
 * and PlotLine calls, and EndPlot.
 */
#include "chart/ImGuiChart.h"

#include <cmath>

#include <imgui_internal.h>

namespace Chart
{
    namespace
    {
        // A series between PlotLine and EndPlot; its values are copied into Context::values.
        struct PlottedSeries
        {
            // Kept with any "##" suffix; EndPlot cuts the shown name at FindRenderedTextEnd but
            // reports this full string.
            std::string label; // as given
            // Offset into Context::values where this series' copied values begin, so the values
            // survive later PlotLine calls that grow the vector.
            int firstValue = 0;
            int count = 0;
            double xScale = 1.0;
            double xStart = 0.0;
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

    // One per CreateContext; every API function reaches it through Current().
    struct Context
    {
        // The plot between BeginPlot and EndPlot.
        bool inPlot = false;
        // ID hashed from BeginPlot's title; SetupAxesLimits uses it to find this plot's
        // PlotMemory.
        ImGuiID plotId = 0;
        ImRect frame;
        std::string xLabel;
        std::string yLabel;
        bool wholeXTicks = false;
        bool limitsGiven = false;
        Limits limits;

        // Series of the current plot. The vector is never shrunk: seriesCount says how many of
        // its elements are in use, so their label strings keep their storage between frames.
        std::vector<PlottedSeries> plotted;
        int seriesCount = 0;
        // The values of every series of the current plot, back to back; cleared in BeginPlot but
        // keeping its capacity.
        std::vector<float> values;
        std::vector<Series> series; // what the layout is given, pointing into values

        // Applies to the next PlotLine only, which resets it to None; BeginPlot also clears it.
        Marker nextMarker = Marker::None;
        float nextMarkerSize = kDefaultMarkerSize;

        // One entry per plot ID ever begun, found by linear search and never removed.
        std::vector<PlotMemory> memories;
        PlotReport lastPlot; // its layout is the one EndPlot draws
    };

    namespace
    {
        Context* currentContext = nullptr;

        Context& Current()
        {
            IM_ASSERT(currentContext != nullptr && "No chart context. Forgot to call Chart::CreateContext()?");
            return *currentContext;
        }

        // Returns the entry for id, adding one with no limits when there is none; the reference is
        // valid only until the next push_back into memories.
        PlotMemory& MemoryOf(Context& context, ImGuiID id)
        {
            for (PlotMemory& memory : context.memories)
                if (memory.id == id)
                    return memory;
            context.memories.push_back(PlotMemory{id, false, Limits{}});
            return context.memories.back();
        }

        bool AllFinite(const Limits& limits)
        {
            return std::isfinite(limits.xMin) && std::isfinite(limits.xMax) && std::isfinite(limits.yMin) &&
                   std::isfinite(limits.yMax);
        }

        // Each channel is shifted down by ImGui's own shift macro and cut to its low byte, so it
        // reads whatever channel order ImGui packs; ToImU32 packs with the same macros.
        Colour FromImU32(ImU32 colour)
        {
            return Colour{static_cast<uint8_t>(colour >> IM_COL32_R_SHIFT), static_cast<uint8_t>(colour >> IM_COL32_G_SHIFT),
                          static_cast<uint8_t>(colour >> IM_COL32_B_SHIFT), static_cast<uint8_t>(colour >> IM_COL32_A_SHIFT)};
        }

        ImVec2 ToImVec2(Vec2 point)
        {
            return ImVec2(point.x, point.y);
        }

        // Ignores its context and measures with the current ImGui font, the same one AddText draws
        // with, so laid-out widths match the drawn text.
        float MeasureText(void*, const char* text, const char* textEnd)
        {
            return ImGui::CalcTextSize(text, textEnd).x;
        }

        // The label's characters are a range of layout.text, passed as begin and end pointers
        // without copying.
        void AddText(ImDrawList* drawList, const Layout& layout, const Label& label, ImU32 colour)
        {
            const char* text = layout.text.data();
            drawList->AddText(ToImVec2(label.position), colour, text + label.textBegin, text + label.textEnd);
        }

        // Text turned a quarter counter-clockwise, reading bottom to top, from label.position:
        // the glyphs of the font atlas drawn as turned quads.
        void AddTextVertical(ImDrawList* drawList, const Layout& layout, const Label& label, ImU32 colour)
        {
            ImFont* font = ImGui::GetFont();
            // Glyph metrics are stored at the font's own size; scale converts them to the current
            // font size.
            const float scale = ImGui::GetFontSize() / font->FontSize;
            ImVec2 pos = ToImVec2(label.position);
            const char* textEnd = layout.text.data() + label.textEnd;
            for (const char* s = layout.text.data() + label.textBegin; s < textEnd;)
            {
                unsigned int c = static_cast<unsigned char>(*s);
                // ASCII takes one byte; any other lead byte is decoded as UTF-8, and
                // ImTextCharFromUtf8 returns how many bytes it consumed.
                if (c < 0x80)
                    s += 1;
                else
                    s += ImTextCharFromUtf8(&c, s, textEnd);
                const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
                // A character with no glyph is skipped without advancing the pen.
                if (glyph == nullptr)
                    continue;
                // Glyph x runs up the screen, glyph y (downwards in the glyph) runs right.
                const ImVec2 a(pos.x + glyph->Y0 * scale, pos.y - glyph->X0 * scale);
                // Rotation maps glyph (gx, gy) to screen (pos.x + gy, pos.y - gx); with scale 1,
                // X0 = 1 and Y0 = 2, corner a lands at (pos.x + 2, pos.y - 1).
                const ImVec2 b(pos.x + glyph->Y0 * scale, pos.y - glyph->X1 * scale);
                const ImVec2 d(pos.x + glyph->Y1 * scale, pos.y - glyph->X1 * scale);
                const ImVec2 e(pos.x + glyph->Y1 * scale, pos.y - glyph->X0 * scale);
                if (glyph->Visible)
                {
                    // One quad needs six indices and four vertices; the UV corners are listed in
                    // the same order as a, b, d, e.
                    drawList->PrimReserve(6, 4);
                    drawList->PrimQuadUV(a, b, d, e, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V0),
                                         ImVec2(glyph->U1, glyph->V1), ImVec2(glyph->U0, glyph->V1), colour);
                }
                // Invisible glyphs such as a space still advance the pen, upwards because the text
                // reads bottom to top.
                pos.y -= glyph->AdvanceX * scale;
            }
        }

        // Circle and Square are filled shapes, and MarkerStrokes returns 0 strokes for them; Cross
        // and Asterisk are drawn only as strokes.
        void DrawMarker(ImDrawList* drawList, Vec2 centre, Marker marker, float size, ImU32 colour)
        {
            if (marker == Marker::Circle)
                drawList->AddCircleFilled(ToImVec2(centre), size, colour, 12);
            else if (marker == Marker::Square)
                drawList->AddRectFilled(ImVec2(centre.x - size, centre.y - size), ImVec2(centre.x + size, centre.y + size),
                                        colour);
            Vec2 ends[6];
            const int strokes = MarkerStrokes(marker, centre, size, ends);
            for (int i = 0; i < strokes; i++)
                drawList->AddLine(ToImVec2(ends[2 * i]), ToImVec2(ends[2 * i + 1]), colour, kMarkerWeight);
        }

        // Draws layout in the order chart/ChartLayout.h gives.
        void Draw(ImDrawList* drawList, const Layout& layout)
        {
            // Draws the layout in the order chart/ChartLayout.h prescribes; nothing is clipped
            // except the series.
            const Theme& theme = layout.theme;
            const ImU32 textColour = ToImU32(theme.text);
            const ImU32 gridColour = ToImU32(theme.grid);
            const ImU32 borderColour = ToImU32(theme.border);
            const ImVec2 areaMin = ToImVec2(layout.area.min), areaMax = ToImVec2(layout.area.max);

            drawList->AddRectFilled(ToImVec2(layout.frame.min), ToImVec2(layout.frame.max), ToImU32(theme.frame),
                                    ImGui::GetStyle().FrameRounding);
            drawList->AddRectFilled(areaMin, areaMax, ToImU32(theme.area));
            AddText(drawList, layout, layout.title, textColour);
            AddText(drawList, layout, layout.caption, textColour);

            for (const Tick& tick : layout.xTicks)
            {
                // Grid line across the whole area height, then a tick mark hanging kTickLength
                // below its bottom edge.
                drawList->AddLine(ImVec2(tick.pixel, areaMin.y), ImVec2(tick.pixel, areaMax.y), gridColour, kRuleWeight);
                drawList->AddLine(ImVec2(tick.pixel, areaMax.y), ImVec2(tick.pixel, areaMax.y + kTickLength), borderColour,
                                  kRuleWeight);
                AddText(drawList, layout, tick.label, textColour);
            }
            for (const Tick& tick : layout.yTicks)
            {
                drawList->AddLine(ImVec2(areaMin.x, tick.pixel), ImVec2(areaMax.x, tick.pixel), gridColour, kRuleWeight);
                // Y tick marks stick out kTickLength to the left of the area.
                drawList->AddLine(ImVec2(areaMin.x - kTickLength, tick.pixel), ImVec2(areaMin.x, tick.pixel), borderColour,
                                  kRuleWeight);
                AddText(drawList, layout, tick.label, textColour);
            }
            drawList->AddRect(areaMin, areaMax, borderColour, 0.0f, 0, kRuleWeight);

            AddText(drawList, layout, layout.xLabel, textColour);
            AddTextVertical(drawList, layout, layout.yLabel, textColour);

            // The clip rectangle is intersected with the current one, so lines outside the limits
            // or the window are cut off.
            drawList->PushClipRect(areaMin, areaMax, true);
            for (const SeriesLayout& series : layout.series)
            {
                const ImU32 colour = ToImU32(series.colour);
                const Vec2* points = layout.points.data() + series.firstPoint;
                // A segment is drawn only when both ends have a finite y, so values 1, NaN, 3 give
                // no segment at all and a gap on each side of the NaN.
                for (int i = 1; i < series.count; i++)
                {
                    const Vec2 a = points[i - 1], b = points[i];
                    if (!std::isfinite(a.y) || !std::isfinite(b.y))
                        continue;
                    drawList->AddLine(ToImVec2(a), ToImVec2(b), colour, series.weight);
                }
                if (series.marker != Marker::None)
                    for (int i = 0; i < series.count; i++)
                        if (std::isfinite(points[i].y))
                            DrawMarker(drawList, points[i], series.marker, series.markerSize, colour);
            }
            drawList->PopClipRect();

            // The legend box appears only when at least one series was plotted, even if none of
            // them is in the legend.
            if (layout.series.empty())
                return;
            drawList->AddRectFilled(ToImVec2(layout.legend.min), ToImVec2(layout.legend.max), ToImU32(theme.legend));
            drawList->AddRect(ToImVec2(layout.legend.min), ToImVec2(layout.legend.max), borderColour, 0.0f, 0, kRuleWeight);
            for (const SeriesLayout& series : layout.series)
            {
                if (!series.inLegend)
                    continue;
                drawList->AddRectFilled(ToImVec2(series.swatch.min), ToImVec2(series.swatch.max), ToImU32(series.colour));
                AddText(drawList, layout, series.name, textColour);
            }
        }
    }

    // The new context replaces any previous one as current without destroying it.
    Context* CreateContext()
    {
        Context* context = new Context();
        currentContext = context;
        return context;
    }

    void DestroyContext(Context* context)
    {
        // With null, the current context is destroyed; the current pointer is cleared only when it
        // is the one being deleted.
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
        // For a collapsed or hidden window nothing is reserved and no state changes, so the caller
        // must not go on to EndPlot.
        if (window->SkipItems)
            return false;

        // The ID also depends on ImGui's ID stack, so the same title in another window or scope
        // has its own PlotMemory.
        const ImGuiID id = window->GetID(title);
        // A zero component takes kDefaultWidth or kDefaultHeight, and a negative one takes the
        // available space minus its magnitude.
        const ImVec2 itemSize = ImGui::CalcItemSize(size, kDefaultWidth, kDefaultHeight);
        const ImRect frame(window->DC.CursorPos,
                           ImVec2(window->DC.CursorPos.x + itemSize.x, window->DC.CursorPos.y + itemSize.y));
        // The space is reserved before the visibility test, so the layout cursor moves even when
        // ItemAdd reports the plot clipped.
        ImGui::ItemSize(frame);
        if (!ImGui::ItemAdd(frame, id))
            return false;

        context.inPlot = true;
        context.plotId = id;
        context.frame = frame;
        context.lastPlot.title.assign(title, ImGui::FindRenderedTextEnd(title));
        context.xLabel.clear();
        context.yLabel.clear();
        context.wholeXTicks = false;
        context.limitsGiven = false;
        context.seriesCount = 0;
        context.values.clear();
        context.nextMarker = Marker::None;

        // Limits remembered from an earlier SetupAxesLimits(..., false) apply from the start of
        // each frame; a later call with always true overrides them for this frame.
        const PlotMemory& memory = MemoryOf(context, id);
        if (memory.hasLimits)
        {
            context.limitsGiven = true;
            context.limits = memory.limits;
        }
        return true;
    }

    void SetupAxes(const char* xLabel, const char* yLabel, bool wholeXTicks)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::SetupAxes outside a plot. Call it after Chart::BeginPlot() returned true.");
        context.xLabel.assign(xLabel != nullptr ? xLabel : "");
        context.yLabel.assign(yLabel != nullptr ? yLabel : "");
        context.wholeXTicks = wholeXTicks;
    }

    void SetupAxesLimits(double xMin, double xMax, double yMin, double yMax, bool always)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::SetupAxesLimits outside a plot. Call it after Chart::BeginPlot() returned true.");
        const Limits limits{xMin, xMax, yMin, yMax};
        // A non-finite limit discards the whole call, leaving both the memory and this frame's
        // limits untouched.
        if (!AllFinite(limits))
            return;
        PlotMemory& memory = MemoryOf(context, context.plotId);
        // With always false only the first finite call for this ID stores limits; later calls
        // return early because BeginPlot already loaded the stored ones. With always true the
        // memory is left alone.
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
        context.nextMarkerSize = size > 0.0f ? size : kDefaultMarkerSize;
    }

    void PlotLine(const char* label, const float* values, int count, double xScale, double xStart)
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::PlotLine outside a plot. Call it after Chart::BeginPlot() returned true.");
        // A negative count or null values still adds a series with no points, so the legend names
        // it.
        if (count < 0 || values == nullptr)
            count = 0;

        // The vector grows only when every slot is in use; a reused slot's label string keeps its
        // buffer.
        if (context.seriesCount == static_cast<int>(context.plotted.size()))
            context.plotted.emplace_back();
        PlottedSeries& series = context.plotted[context.seriesCount];
        series.label.assign(label);
        // Recorded before the insert, so it equals the offset where this series' values will
        // start.
        series.firstValue = static_cast<int>(context.values.size());
        series.count = count;
        series.xScale = xScale;
        series.xStart = xStart;
        series.marker = context.nextMarker;
        series.markerSize = context.nextMarkerSize;
        context.seriesCount++;
        context.nextMarker = Marker::None;

        // This insert may reallocate values, which is why pointers into it are taken only in
        // EndPlot.
        context.values.insert(context.values.end(), values, values + count);
    }

    void EndPlot()
    {
        Context& context = Current();
        IM_ASSERT(context.inPlot && "Chart::EndPlot without a plot. Call it only when Chart::BeginPlot() returned true.");
        context.inPlot = false;

        // The values have all been copied: pointers into them hold from here on.
        PlotReport& report = context.lastPlot;
        // Cleared but not shrunk, so an unchanged plot reuses its capacity.
        context.series.clear();
        report.series.resize(context.seriesCount);
        for (int s = 0; s < context.seriesCount; s++)
        {
            const PlottedSeries& plotted = context.plotted[s];
            const char* label = plotted.label.c_str();
            Series series;
            // The view points into the plotted label's buffer, which lives in the context, so it
            // outlasts ComputeLayout.
            series.label = std::string_view(label, ImGui::FindRenderedTextEnd(label) - label);
            series.values = context.values.data() + plotted.firstValue;
            series.count = plotted.count;
            series.xStart = plotted.xStart;
            series.xScale = plotted.xScale;
            series.marker = plotted.marker;
            series.markerSize = plotted.markerSize;
            context.series.push_back(series);

            report.series[s].label = plotted.label;
            report.series[s].count = plotted.count;
            // The colour is taken by plotting position s, the same colour the layout gives a
            // series with its default colourOf.
            report.series[s].colour = SeriesColour(s);
            report.series[s].marker = plotted.marker;
        }

        Plot plot;
        // A view into report.title, which lives in the context beyond this call.
        plot.title = report.title;
        plot.xLabel = context.xLabel;
        plot.yLabel = context.yLabel;
        plot.limitsGiven = context.limitsGiven;
        plot.limits = context.limits;
        plot.wholeXTicks = context.wholeXTicks;
        plot.series = context.series;
        // The line height is the current font size, and MeasureText needs no context.
        const TextMeasure measure{ImGui::GetFontSize(), MeasureText, nullptr};
        const Rect frame{Vec2{context.frame.Min.x, context.frame.Min.y}, Vec2{context.frame.Max.x, context.frame.Max.y}};
        // Laid out into the report's own Layout, so its vectors and text buffer are reused from
        // frame to frame.
        ComputeLayout(plot, frame, measure, StyleTheme(), report.layout);
        report.limitsGiven = report.layout.limitsGiven;
        report.limits = report.layout.limits;

        // Draws into the current window's draw list, so EndPlot must run in the same window as
        // BeginPlot.
        Draw(ImGui::GetWindowDrawList(), report.layout);
    }

    const PlotReport& GetLastPlot()
    {
        return Current().lastPlot;
    }

    Theme StyleTheme()
    {
        // A picture has nothing behind the window: there the window background is opaque.
        ImVec4 windowBackground = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        // Forced opaque for the picture background only; the data area keeps the style's alpha.
        windowBackground.w = 1.0f;
        Theme theme;
        theme.background = FromImU32(ImGui::ColorConvertFloat4ToU32(windowBackground));
        theme.frame = FromImU32(ImGui::GetColorU32(ImGuiCol_FrameBg));
        theme.area = FromImU32(ImGui::GetColorU32(ImGuiCol_WindowBg));
        theme.text = FromImU32(ImGui::GetColorU32(ImGuiCol_Text));
        // Grid, border and legend are the text or popup colours with their alpha scaled by 0.15,
        // 0.5 and 0.8.
        theme.grid = FromImU32(ImGui::GetColorU32(ImGuiCol_Text, 0.15f));
        theme.border = FromImU32(ImGui::GetColorU32(ImGuiCol_Text, 0.5f));
        theme.legend = FromImU32(ImGui::GetColorU32(ImGuiCol_PopupBg, 0.8f));
        return theme;
    }

    ImU32 ToImU32(Colour colour)
    {
        return IM_COL32(colour.r, colour.g, colour.b, colour.a);
    }
}
