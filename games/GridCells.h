#pragma once

#include <algorithm>
#include <cmath>

#include "maths/Maths.h"

// Cell arithmetic shared by the track's grids.

inline bool IsFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Cell size for a grid over spanX x spanY: the preferred size, grown for huge tracks so that
// no axis has more than maxPerAxis cells.
inline double CellSizeFor(double spanX, double spanY, double preferred, int maxPerAxis)
{
    return std::max({preferred, spanX / maxPerAxis, spanY / maxPerAxis});
}

inline int CellsFor(double span, double size)
{
    return std::max(1, static_cast<int>(std::ceil(span / size)));
}

// A cell coordinate clamped into [0, cells - 1]; NaN goes to 0.
inline int ClampCell(double cell, int cells)
{
    if (!(cell >= 0.0))
        return 0;
    if (cell > cells - 1)
        return cells - 1;
    return static_cast<int>(cell);
}

inline int CellIndex(double offset, double size, int cells)
{
    return ClampCell(std::floor(offset / size), cells);
}
