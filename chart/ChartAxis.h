#pragma once

#include <vector>

// Axis arithmetic of the chart module, kept apart from the drawing so that it can be tested
// without a GUI frame.
namespace Chart::Axis
{
    // A shown range of one axis, data units.
    struct Range
    {
        double min = 0.0;
        double max = 1.0;
    };

    // The range to draw for the limits min .. max: a reversed range is put in order, a span of
    // zero (or one too small to divide by) becomes 1 unit centred on the value.
    Range Shown(double min, double max);

    // A step of 1, 2 or 5 times a power of ten that splits span into about targetCount parts.
    double TickStep(double span, int targetCount);
    // Multiples of step inside range, ascending, into ticks (cleared first; at most kMaxTicks).
    void Ticks(Range range, double step, std::vector<double>& ticks);
    constexpr int kMaxTicks = 64;
    // Decimals that tell apart labels of ticks step apart: 0 for steps of 1 and above.
    int TickDecimals(double step);
    // Writes the label of a tick at value into buffer, with the decimals of TickDecimals; a value
    // within a millionth of a step of 0 is written as "0", never "-0".
    void FormatTick(double value, double step, char* buffer, int bufferSize);
}
