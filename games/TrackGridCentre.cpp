#include "games/TrackGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "games/GridCells.h"

// The centre-line half of the grids: which centre-line point is nearest to the car.

namespace
{
// Keeps in best the index of the point of [first, last) nearest to position if it is nearer than
// bestDistance, the lowest index among equal distances, as the scan that keeps the first minimum.
void KeepNearest(Vec2 position, const TrackGrid::CentrePoint* first, const TrackGrid::CentrePoint* last,
                 float& bestDistance, int& best)
{
    for (const TrackGrid::CentrePoint* p = first; p != last; ++p)
    {
        const float dx = p->position.x - position.x;
        const float dy = p->position.y - position.y;
        const float d = dx * dx + dy * dy;
        if (d < bestDistance || (d == bestDistance && p->index < best))
        {
            bestDistance = d;
            best = p->index;
        }
    }
}
} // namespace

void TrackGrid::BuildPointGrid(const std::vector<Vec2>& centreLine)
{
    centrePoints.clear();
    cellPoints.clear();
    pointCellStart.clear();
    pointColumns = 0;
    pointRows = 0;
    candidates.clear();
    candidateStart.clear();
    candidateColumns = 0;
    candidateRows = 0;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool allFinite = true;
    for (int i = 0; i < static_cast<int>(centreLine.size()); ++i)
    {
        const Vec2 p = centreLine[i];
        centrePoints.push_back(CentrePoint{p, i});
        allFinite = allFinite && IsFinite(p);
        minX = std::min(minX, static_cast<double>(p.x));
        minY = std::min(minY, static_cast<double>(p.y));
        maxX = std::max(maxX, static_cast<double>(p.x));
        maxY = std::max(maxY, static_cast<double>(p.y));
    }
    if (centrePoints.empty() || !allFinite)
        return; // the linear scan serves such a centre line alone

    pointOriginX = minX;
    pointOriginY = minY;
    pointCellSize = CellSizeFor(maxX - minX, maxY - minY, kPointCell, kMaxCellsPerAxis);
    pointColumns = CellsFor(maxX - minX, pointCellSize);
    pointRows = CellsFor(maxY - minY, pointCellSize);

    const size_t cellCount = static_cast<size_t>(pointColumns) * pointRows;
    pointCellStart.assign(cellCount + 1, 0);
    auto cellOf = [&](Vec2 p) {
        const int x = CellIndex(p.x - minX, pointCellSize, pointColumns);
        const int y = CellIndex(p.y - minY, pointCellSize, pointRows);
        return static_cast<size_t>(y) * pointColumns + x;
    };
    for (const CentrePoint& p : centrePoints)
        ++pointCellStart[cellOf(p.position) + 1];
    for (size_t c = 0; c < cellCount; ++c)
        pointCellStart[c + 1] += pointCellStart[c];
    cellPoints.resize(centrePoints.size());
    std::vector<uint32_t> cursor(pointCellStart.begin(), pointCellStart.end() - 1);
    for (const CentrePoint& p : centrePoints)
        cellPoints[cursor[cellOf(p.position)]++] = p;

    BuildCandidates(minX, minY, maxX, maxY);
}

void TrackGrid::BuildCandidates(double minX, double minY, double maxX, double maxY)
{
    minX -= kCandidateReach;
    minY -= kCandidateReach;
    maxX += kCandidateReach;
    maxY += kCandidateReach;
    const int columns = CellsFor(maxX - minX, kCandidateCell);
    const int rows = CellsFor(maxY - minY, kCandidateCell);
    if (static_cast<double>(columns) * rows * centrePoints.size() > kCandidateBudget)
        return;
    candidateOriginX = minX;
    candidateOriginY = minY;
    candidateInverseCellSize = 1.0 / kCandidateCell;
    candidateStart.assign(static_cast<size_t>(columns) * rows + 1, 0);
    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < columns; ++x)
        {
            const double x0 = minX + x * static_cast<double>(kCandidateCell);
            const double y0 = minY + y * static_cast<double>(kCandidateCell);
            const double x1 = x0 + kCandidateCell;
            const double y1 = y0 + kCandidateCell;
            // Every position in the cell lies within the farthest-corner distance of any one
            // point (here the one nearest to the cell's centre), so a point farther than that
            // from the whole cell is never the nearest. The slack keeps the float distances of
            // the scan from ever preferring an excluded point (and covers positions that round
            // into a neighbouring cell).
            const Vec2 middle{static_cast<float>(x0 + kCandidateCell * 0.5), static_cast<float>(y0 + kCandidateCell * 0.5)};
            const Vec2 q = centrePoints[NearestCentrePoint(middle)].position;
            const double fx = std::max(std::fabs(q.x - x0), std::fabs(q.x - x1));
            const double fy = std::max(std::fabs(q.y - y0), std::fabs(q.y - y1));
            const double limit = std::sqrt(fx * fx + fy * fy) * (1.0 + 1e-4) + 1e-3;
            const double limitSquared = limit * limit;
            // Only the point-grid cells within the limit can hold candidates; the scan needs
            // them in index order.
            const size_t first = candidates.size();
            const int gx0 = CellIndex(x0 - limit - pointOriginX, pointCellSize, pointColumns);
            const int gx1 = CellIndex(x1 + limit - pointOriginX, pointCellSize, pointColumns);
            const int gy0 = CellIndex(y0 - limit - pointOriginY, pointCellSize, pointRows);
            const int gy1 = CellIndex(y1 + limit - pointOriginY, pointCellSize, pointRows);
            for (int gy = gy0; gy <= gy1; ++gy)
            {
                for (int gx = gx0; gx <= gx1; ++gx)
                {
                    const size_t cell = static_cast<size_t>(gy) * pointColumns + gx;
                    for (uint32_t i = pointCellStart[cell]; i < pointCellStart[cell + 1]; ++i)
                    {
                        const CentrePoint& p = cellPoints[i];
                        const double nx = p.position.x < x0 ? x0 - p.position.x : (p.position.x > x1 ? p.position.x - x1 : 0.0);
                        const double ny = p.position.y < y0 ? y0 - p.position.y : (p.position.y > y1 ? p.position.y - y1 : 0.0);
                        if (nx * nx + ny * ny <= limitSquared)
                            candidates.push_back(p);
                    }
                }
            }
            std::sort(candidates.begin() + first, candidates.end(),
                      [](const CentrePoint& a, const CentrePoint& b) { return a.index < b.index; });
            candidateStart[static_cast<size_t>(y) * columns + x + 1] = static_cast<uint32_t>(candidates.size());
        }
    }
    candidateColumns = columns;
    candidateRows = rows;
}

int TrackGrid::NearestCentrePointLinear(Vec2 position) const
{
    int best = 0;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < centrePoints.size(); ++i)
    {
        const float dx = centrePoints[i].position.x - position.x;
        const float dy = centrePoints[i].position.y - position.y;
        const float d = dx * dx + dy * dy;
        if (i == 0 || d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int TrackGrid::NearestCentrePoint(Vec2 position) const
{
    if (pointColumns == 0 || !IsFinite(position))
        return NearestCentrePointLinear(position);

    if (candidateColumns > 0)
    {
        const double x = std::floor((position.x - candidateOriginX) * candidateInverseCellSize);
        const double y = std::floor((position.y - candidateOriginY) * candidateInverseCellSize);
        if (x >= 0.0 && x < candidateColumns && y >= 0.0 && y < candidateRows)
        {
            const size_t cell = static_cast<size_t>(y) * candidateColumns + static_cast<size_t>(x);
            float bestDistance = std::numeric_limits<float>::infinity();
            int best = INT_MAX;
            KeepNearest(position, candidates.data() + candidateStart[cell], candidates.data() + candidateStart[cell + 1],
                        bestDistance, best);
            if (best != INT_MAX)
                return best;
        }
    }

    const double size = pointCellSize;
    const int cx = CellIndex(position.x - pointOriginX, size, pointColumns);
    const int cy = CellIndex(position.y - pointOriginY, size, pointRows);
    float bestDistance = std::numeric_limits<float>::infinity();
    int best = INT_MAX;
    auto visit = [&](int x, int y) {
        if (x < 0 || x >= pointColumns || y < 0 || y >= pointRows)
            return;
        const size_t cell = static_cast<size_t>(y) * pointColumns + x;
        KeepNearest(position, cellPoints.data() + pointCellStart[cell], cellPoints.data() + pointCellStart[cell + 1],
                    bestDistance, best);
    };
    const int rings = std::max(pointColumns, pointRows);
    for (int ring = 0; ring <= rings; ++ring)
    {
        if (ring == 0)
        {
            visit(cx, cy);
        }
        else
        {
            for (int x = cx - ring; x <= cx + ring; ++x)
            {
                visit(x, cy - ring);
                visit(x, cy + ring);
            }
            for (int y = cy - ring + 1; y <= cy + ring - 1; ++y)
            {
                visit(cx - ring, y);
                visit(cx + ring, y);
            }
        }
        // Every cell of the next rings lies at least ring cell sizes away (also when the position
        // is outside the grid and its cell was clamped); the factor absorbs the rounding of the
        // float squared distances so that an unseen point can never tie or win.
        const double reach = ring * size;
        if (best != INT_MAX && static_cast<double>(bestDistance) < reach * reach * (1.0 - 1e-5))
            break;
    }
    return best == INT_MAX ? NearestCentrePointLinear(position) : best;
}
