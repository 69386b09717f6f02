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
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double fraction = raw / magnitude;
        const double nice = fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0;
        return nice * magnitude;
    }

    int Ticks(Range range, double step, double (&ticks)[kMaxTicks])
    {
        if (!(step > 0.0) || !std::isfinite(range.min) || !std::isfinite(range.max))
            return 0;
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

    int TickDecimals(double step)
    {
        if (!(step > 0.0) || step >= 1.0)
            return 0;
        return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    }

    void FormatTick(double value, double step, char* buffer, int bufferSize)
    {
        if (std::fabs(value) < step * 1e-6)
            value = 0.0;
        if (std::fabs(value) >= 1e7)
            std::snprintf(buffer, bufferSize, "%g", value);
        else
            std::snprintf(buffer, bufferSize, "%.*f", TickDecimals(step), value);
    }
}
