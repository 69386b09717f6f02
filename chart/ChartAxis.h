#pragma once

// Axis arithmetic of the chart layout: the range an axis shows, its "nice" tick step, its ticks
// and their labels.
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
    constexpr int kMaxTicks = 64;
    // Writes the multiples of step inside range into ticks, ascending, and returns how many
    // (at most kMaxTicks, and 0 for a step or range that is not a finite positive number).
    int Ticks(Range range, double step, double (&ticks)[kMaxTicks]);
    // The next step below step on the 1, 2, 5 ladder: 5 gives 2, 2 gives 1, 1 gives 0.5.
    double SmallerStep(double step);
    // step, or the first smaller step on the 1, 2, 5 ladder that puts at least minimumCount
    // ticks inside range; never below smallest (a count of whole things ticks no fractions).
    // A reader needs three ticks to tell where the axis starts and which way it runs.
    double StepWithTicks(Range range, double step, int minimumCount, double smallest);
    // range widened, when it holds fewer than count whole numbers, to the whole numbers around it
    // until it holds count of them: first upwards, then downwards, by turns.
    Range WithWholeNumbers(Range range, int count);
    // Decimals that tell apart labels of ticks step apart: 0 for steps of 1 and above.
    int TickDecimals(double step);
    // Writes the label of a tick at value into buffer, with the decimals of TickDecimals; a value
    // within a millionth of a step of 0 is written as "0", never "-0".
    void FormatTick(double value, double step, char* buffer, int bufferSize);
}
