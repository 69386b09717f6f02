#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "evolve/GenerationTable.h"
#include "evolve/RasterImage.h"

// The fitness plot of a run as a picture, drawn like the workbench's "Generation Fitness" plot:
// "Average", "Maximum" (with asterisk markers) and "Minimum" against the generation, the
// fitness axis spanning the same bounds the workbench uses, with ticks, labels and a legend.
constexpr int kPlotWidth = 1200;  // pixels
constexpr int kPlotHeight = 750;  // pixels

// rows in generation order; caption is a line under the title (the game and the seed, say).
RasterImage DrawFitnessPlot(std::span<const GenerationRow> rows, const std::string& caption);

// Encodes the image as PNG into stream. Returns false when encoding or writing fails.
bool WritePng(const RasterImage& image, std::FILE* stream);
