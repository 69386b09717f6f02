#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "chart/CairoChart.h"
#include "chart/ChartLayout.h"
#include "evolve/GenerationTable.h"
#include "session/OutputFile.h"

// The fitness plot of a run as a picture: the workbench's "Generation Fitness" chart, laid out
// as the "Data" window lays it out and drawn with cairo. "Average", "Maximum" (with asterisk
// markers) and "Minimum" against the generation, the fitness axis spanning the bounds the
// workbench uses, and under the title a caption. A run with a held-out test adds "Test", the
// best organism's mean fitness on the held-out start states.
constexpr int kPlotWidth = 1200; // pixels
constexpr int kPlotHeight = 750; // pixels
// Image pixels per layout pixel: the chart is laid out at half the image's size, where the
// window's spacing and text sizes give the window's proportions, and drawn twice as large.
constexpr float kPlotScale = 2.0f;

struct FitnessPicture
{
    Chart::CairoPicture picture; // kPlotWidth x kPlotHeight, drawn
    Chart::Layout layout;        // what was drawn, in layout pixels (kPlotScale image pixels each)
};

// rows: one per generation, in generation order. caption: a line under the title (the game and
// the seed, say).
FitnessPicture DrawFitnessPlot(std::span<const GenerationRecord> rows, const std::string& caption);

// The frame of a chart of fitness against the generation: title and caption, the axes' labels,
// whole-number generation ticks from first to last, fitness from low to high. The caller adds
// the series and bands.
Chart::Plot GenerationPlot(std::string_view title, std::string_view caption, double first, double last, double low,
                           double high);
// Lays plot out at the picture's size and draws it.
FitnessPicture DrawPicture(const Chart::Plot& plot);
// Encodes picture into file (open) and commits it. Returns "" or one line for the user, starting
// "--plot: "; a failed write is reported with the system's reason, not as a fault of the picture.
std::string WritePlotFile(const FitnessPicture& picture, OutputFile& file);

// Encodes the picture as PNG into stream. Returns an empty string, or why encoding or writing
// failed. After a failed write the stream's error flag is set: the caller reports the file
// system's reason (an OutputFile keeps it), not a fault of the picture.
std::string WritePng(const FitnessPicture& plot, std::FILE* stream);
