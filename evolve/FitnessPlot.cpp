#include "evolve/FitnessPlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <stb_image_write.h>

#include "evolve/BitmapFont.h"

namespace
{
constexpr Colour8 kBackground{255, 255, 255};
constexpr Colour8 kPlotArea{247, 247, 250};
constexpr Colour8 kGrid{222, 222, 228};
constexpr Colour8 kFrame{90, 90, 96};
constexpr Colour8 kText{30, 30, 34};
constexpr Colour8 kLegendBox{255, 255, 255};
// The first three colours of the workbench plot's default colour map, in plotting order.
constexpr Colour8 kAverageColour{76, 114, 176};
constexpr Colour8 kMaximumColour{221, 132, 82};
constexpr Colour8 kMinimumColour{85, 168, 104};

constexpr int kTextScale = 2;
constexpr int kTitleScale = 3;
constexpr float kLineThickness = 2.0f;
constexpr float kMarkerRadius = 5.0f;

struct Range
{
    double low = 0.0;
    double high = 1.0;
};

struct Series
{
    const char* label;
    Colour8 colour;
    bool asterisks;
    float GenerationRow::*value;
};

constexpr Series kSeries[] = {
    {"Average", kAverageColour, false, &GenerationRow::average},
    {"Maximum", kMaximumColour, true, &GenerationRow::maximum},
    {"Minimum", kMinimumColour, false, &GenerationRow::minimum},
};

// The workbench's bounds: both start at 0 and reach 1 beyond every extreme, and the axis adds a
// tenth. Kept in doubles so that fitness near the float limit still gives a finite axis;
// non-finite fitness is left out.
Range FitnessRange(std::span<const GenerationRow> rows)
{
    double plotMax = 0.0;
    double plotMin = 0.0;
    for (const GenerationRow& row : rows)
    {
        if (std::isfinite(row.maximum))
            plotMax = std::max(plotMax, row.maximum + 1.0);
        if (std::isfinite(row.minimum))
            plotMin = std::min(plotMin, row.minimum - 1.0);
    }
    return {plotMin * 1.1 - 1.0, plotMax * 1.1};
}

Range GenerationRange(std::span<const GenerationRow> rows)
{
    if (rows.size() < 2)
        return {0.5, 1.5};
    return {static_cast<double>(rows.front().generation), static_cast<double>(rows.back().generation)};
}

// A step of 1, 2 or 5 times a power of ten giving about `target` intervals over the range.
double TickStep(Range range, int target)
{
    const double raw = (range.high - range.low) / target;
    if (!(raw > 0.0) || !std::isfinite(raw))
        return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    const double factor = normalised < 1.5 ? 1.0 : normalised < 3.0 ? 2.0 : normalised < 7.0 ? 5.0 : 10.0;
    return factor * magnitude;
}

std::vector<double> Ticks(Range range, double step)
{
    std::vector<double> ticks;
    const double first = std::ceil(range.low / step - 1e-9);
    for (int i = 0; i < 100; ++i)
    {
        const double tick = (first + i) * step;
        if (tick > range.high + step * 1e-9)
            break;
        ticks.push_back(std::abs(tick) < step * 1e-6 ? 0.0 : tick);
    }
    return ticks;
}

std::string TickLabel(double value, double step)
{
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 9);
    char text[48];
    if (std::abs(value) >= 1e9)
        std::snprintf(text, sizeof text, "%.3g", value);
    else
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void DrawAsterisk(RasterImage& image, float x, float y, Colour8 colour)
{
    // Three strokes through the point: one upright, two at 60 degrees to it.
    const float r = kMarkerRadius;
    const float s = r * 0.8660254f;
    image.DrawLine(x, y - r, x, y + r, 1.5f, colour);
    image.DrawLine(x - s, y - r * 0.5f, x + s, y + r * 0.5f, 1.5f, colour);
    image.DrawLine(x - s, y + r * 0.5f, x + s, y - r * 0.5f, 1.5f, colour);
}

void WriteToStream(void* context, void* data, int size)
{
    std::fwrite(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(context));
}
} // namespace

RasterImage DrawFitnessPlot(std::span<const GenerationRow> rows, const std::string& caption)
{
    RasterImage image(kPlotWidth, kPlotHeight, kBackground);
    const int glyphHeight = BitmapFont::kGlyphHeight * kTextScale;

    const Range xRange = GenerationRange(rows);
    const Range yRange = FitnessRange(rows);
    const double xStep = std::max(1.0, std::round(TickStep(xRange, 10)));
    const double yStep = TickStep(yRange, 8);
    const std::vector<double> xTicks = Ticks(xRange, xStep);
    const std::vector<double> yTicks = Ticks(yRange, yStep);

    int widestLabel = 0;
    for (double tick : yTicks)
        widestLabel = std::max(widestLabel, BitmapFont::TextWidth(TickLabel(tick, yStep), kTextScale));

    // Title and caption on top; fitness label, tick labels and ticks on the left; tick labels
    // and the generation label below.
    const int left = 16 + glyphHeight + 14 + widestLabel + 10;
    const int right = kPlotWidth - 30;
    const int top = 16 + BitmapFont::kGlyphHeight * kTitleScale + 10 + glyphHeight + 16;
    const int bottom = kPlotHeight - (10 + glyphHeight + 12 + glyphHeight + 16);

    const std::string title = "Generation Fitness";
    image.DrawText(title, (kPlotWidth - BitmapFont::TextWidth(title, kTitleScale)) / 2, 16, kTitleScale, kText);
    image.DrawText(caption, (kPlotWidth - BitmapFont::TextWidth(caption, kTextScale)) / 2,
                   16 + BitmapFont::kGlyphHeight * kTitleScale + 10, kTextScale, kText);

    image.FillRect(left, top, right, bottom, kPlotArea);
    auto toX = [&](double generation) {
        return static_cast<float>(left + (generation - xRange.low) / (xRange.high - xRange.low) * (right - 1 - left));
    };
    auto toY = [&](double fitness) {
        return static_cast<float>(bottom - 1 - (fitness - yRange.low) / (yRange.high - yRange.low) * (bottom - 1 - top));
    };

    for (double tick : xTicks)
    {
        const int x = static_cast<int>(std::lround(toX(tick)));
        image.FillRect(x, top, x + 1, bottom, kGrid);
        image.FillRect(x, bottom, x + 1, bottom + 6, kFrame);
        const std::string label = TickLabel(tick, xStep);
        image.DrawText(label, x - BitmapFont::TextWidth(label, kTextScale) / 2, bottom + 10, kTextScale, kText);
    }
    for (double tick : yTicks)
    {
        const int y = static_cast<int>(std::lround(toY(tick)));
        image.FillRect(left, y, right, y + 1, kGrid);
        image.FillRect(left - 6, y, left, y + 1, kFrame);
        const std::string label = TickLabel(tick, yStep);
        image.DrawText(label, left - 10 - BitmapFont::TextWidth(label, kTextScale),
                       y - BitmapFont::kAscent * kTextScale / 2, kTextScale, kText);
    }

    const std::string xLabel = "Generation";
    image.DrawText(xLabel, (left + right - BitmapFont::TextWidth(xLabel, kTextScale)) / 2,
                   bottom + 10 + glyphHeight + 12, kTextScale, kText);
    const std::string yLabel = "Fitness";
    image.DrawVerticalText(yLabel, 16, (top + bottom - BitmapFont::TextWidth(yLabel, kTextScale)) / 2, kTextScale,
                           kText);

    image.SetClip(left, top, right, bottom);
    for (const Series& series : kSeries)
    {
        for (size_t i = 1; i < rows.size(); ++i)
            image.DrawLine(toX(rows[i - 1].generation), toY(rows[i - 1].*series.value), toX(rows[i].generation),
                           toY(rows[i].*series.value), kLineThickness, series.colour);
        // A single generation has no segment; a dot keeps it visible.
        if (rows.size() == 1 && !series.asterisks)
            image.DrawLine(toX(rows[0].generation), toY(rows[0].*series.value), toX(rows[0].generation),
                           toY(rows[0].*series.value), kLineThickness * 2.0f, series.colour);
        if (series.asterisks)
            for (const GenerationRow& row : rows)
                DrawAsterisk(image, toX(row.generation), toY(row.*series.value), series.colour);
    }
    image.ResetClip();

    // Legend in the upper-left corner of the plot area, one line per series.
    const int lineHeight = glyphHeight + 6;
    const int sampleWidth = 28;
    int legendWidth = 0;
    for (const Series& series : kSeries)
        legendWidth = std::max(legendWidth, BitmapFont::TextWidth(series.label, kTextScale));
    const int legendLeft = left + 12;
    const int legendTop = top + 12;
    const int legendRight = legendLeft + 10 + sampleWidth + 8 + legendWidth + 10;
    const int legendBottom = legendTop + 8 + lineHeight * 3 + 2;
    image.FillRect(legendLeft, legendTop, legendRight, legendBottom, kLegendBox);
    image.FillRect(legendLeft, legendTop, legendRight, legendTop + 1, kFrame);
    image.FillRect(legendLeft, legendBottom - 1, legendRight, legendBottom, kFrame);
    image.FillRect(legendLeft, legendTop, legendLeft + 1, legendBottom, kFrame);
    image.FillRect(legendRight - 1, legendTop, legendRight, legendBottom, kFrame);
    for (size_t i = 0; i < std::size(kSeries); ++i)
    {
        const int textTop = legendTop + 8 + static_cast<int>(i) * lineHeight;
        const float lineY = static_cast<float>(textTop + BitmapFont::kAscent * kTextScale / 2);
        const float sampleLeft = static_cast<float>(legendLeft + 10);
        image.DrawLine(sampleLeft, lineY, sampleLeft + sampleWidth, lineY, kLineThickness, kSeries[i].colour);
        if (kSeries[i].asterisks)
            DrawAsterisk(image, sampleLeft + sampleWidth * 0.5f, lineY, kSeries[i].colour);
        image.DrawText(kSeries[i].label, legendLeft + 10 + sampleWidth + 8, textTop, kTextScale, kText);
    }

    // Frame last, over the grid and the lines' ends.
    image.FillRect(left, top, right, top + 1, kFrame);
    image.FillRect(left, bottom - 1, right, bottom, kFrame);
    image.FillRect(left, top, left + 1, bottom, kFrame);
    image.FillRect(right - 1, top, right, bottom, kFrame);
    return image;
}

bool WritePng(const RasterImage& image, std::FILE* stream)
{
    const int written = stbi_write_png_to_func(WriteToStream, stream, image.width, image.height, 3,
                                               image.pixels.data(), image.width * 3);
    return written != 0 && std::ferror(stream) == 0;
}
