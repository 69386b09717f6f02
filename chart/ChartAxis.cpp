/*
 * Works out how an axis is drawn: the range it shows, a tick step of 1, 2 or 5 times a power of
 * ten, the ticks at multiples of that step, and their labels. StepWithTicks moves down the step
 * ladder through SmallerStep until Ticks finds enough ticks, and FormatTick picks its decimals
 * through TickDecimals. The functions keep no shared state.
 */
#include "chart/ChartAxis.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Chart::Axis
{
    Range Shown(double min, double max)
    {
        if (max < min)
            std::swap(min, max);
        // Relative to the magnitude so that a range of 1e9 .. 1e9 + 1 is still drawn as it is.
        const double smallest = 1e-9 * std::fmax(1.0, std::fmax(std::fabs(min), std::fabs(max)));
        // Equal limits, such as 3 and 3, have a span of 0 and become 2.5 .. 3.5.
        if (max - min < smallest)
        {
            const double centre = 0.5 * (min + max);
            return {centre - 0.5, centre + 0.5};
        }
        return {min, max};
    }

    double TickStep(double span, int targetCount)
    {
        if (!(span > 0.0) || targetCount < 1)
            return 1.0;
        const double raw = span / targetCount;
        // Worked example: span 37 with 4 ticks gives raw 9.25, magnitude 1 and fraction 9.25, so
        // the step is 10.
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double fraction = raw / magnitude;
        const double nice = fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0;
        return nice * magnitude;
    }

    int Ticks(Range range, double step, double (&ticks)[kMaxTicks])
    {
        if (!(step > 0.0) || !std::isfinite(range.min) || !std::isfinite(range.max))
            return 0;
        // Index of the first multiple at or above min: min -0.3 with step 0.2 gives ceil(-1.5) =
        // -1, so the first tick is -0.2. Each value is computed from its index rather than summed,
        // so errors do not build up.
        const double first = std::ceil(range.min / step);
        int count = 0;
        for (; count < kMaxTicks; count++)
        {
            const double value = (first + count) * step;
            // A tick that rounding puts a hair beyond the end still belongs to the axis.
            if (value > range.max + step * 1e-6)
                break;
            ticks[count] = value;
        }
        return count;
    }

    double SmallerStep(double step)
    {
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        // Rounding absorbs error in the division: a step of 0.5 gives magnitude 0.1 and mantissa
        // 5, so the result is 0.2.
        const double mantissa = std::round(step / magnitude);
        if (mantissa >= 5.0)
            return 2.0 * magnitude;
        if (mantissa >= 2.0)
            return magnitude;
        return 0.5 * magnitude;
    }

    double StepWithTicks(Range range, double step, int minimumCount, double smallest)
    {
        double ticks[kMaxTicks];
        // A range too narrow for any step on the ladder ends the search within a few hundred
        // steps (the doubles' exponents run out), never in a loop.
        for (int tries = 0; tries < 400 && step > 0.0 && std::isfinite(step); tries++)
        {
            if (Ticks(range, step, ticks) >= minimumCount)
                return step;
            const double smaller = SmallerStep(step);
            // The tolerance lets a step equal to smallest pass despite rounding: with smallest 1,
            // step 2 becomes 1, then 0.5 is refused and 1 is kept.
            if (smaller < smallest * (1.0 - 1e-9) || !(smaller > 0.0))
                return step;
            step = smaller;
        }
        return step;
    }

    Range WithWholeNumbers(Range range, int count)
    {
        if (!std::isfinite(range.min) || !std::isfinite(range.max))
            return range;
        const double first = std::ceil(range.min);
        const double last = std::floor(range.max);
        // Example: 4.5 .. 5.5 holds only 5, so it becomes 4 .. 6, which holds three.
        if (last - first + 1.0 >= count)
            return range;
        Range whole{std::floor(range.min), std::ceil(range.max)};
        for (bool up = true; whole.max - whole.min + 1.0 < count; up = !up)
            (up ? whole.max : whole.min) += up ? 1.0 : -1.0;
        return whole;
    }

    int TickDecimals(double step)
    {
        if (!(step > 0.0) || step >= 1.0)
            return 0;
        // The 1e-9 keeps 0.1 at 1 decimal when log10 comes out a hair past -1. A step of 0.5 or
        // 0.2 also gives 1 decimal.
        return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    }

    void FormatTick(double value, double step, char* buffer, int bufferSize)
    {
        if (std::fabs(value) < step * 1e-6)
            value = 0.0;
        // From 1e7 up, %g writes a short form such as "1e+07" instead of every digit.
        if (std::fabs(value) >= 1e7)
            std::snprintf(buffer, bufferSize, "%g", value);
        else
            std::snprintf(buffer, bufferSize, "%.*f", TickDecimals(step), value);
    }
}
