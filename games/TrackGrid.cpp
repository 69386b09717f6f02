#include "games/TrackGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
bool IsFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Cell size for a grid over spanX x spanY: the preferred size, grown for huge tracks so that
// no axis has more than kMaxCellsPerAxis cells.
double CellSizeFor(double spanX, double spanY, double preferred)
{
    return std::max({preferred, spanX / TrackGrid::kMaxCellsPerAxis, spanY / TrackGrid::kMaxCellsPerAxis});
}

int CellsFor(double span, double size)
{
    return std::max(1, static_cast<int>(std::ceil(span / size)));
}

// Bucket of a direction (x, y) modulo pi; a zero or non-finite vector lands in bucket 0 (such a
// segment is never hit anyway).
int DirectionBucket(float x, float y)
{
    constexpr double kPi = 3.14159265358979323846;
    double angle = std::atan2(y, x);
    if (angle < 0.0)
        angle += kPi;
    if (!(angle >= 0.0))
        return 0;
    const int bucket = static_cast<int>(angle / (kPi / TrackGrid::kDirectionBuckets));
    return std::min(bucket, TrackGrid::kDirectionBuckets - 1);
}

int CellIndex(double offset, double size, int cells)
{
    const double cell = std::floor(offset / size);
    if (cell < 0.0)
        return 0;
    if (cell > cells - 1)
        return cells - 1;
    return static_cast<int>(cell);
}
} // namespace

void TrackGrid::Build(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge,
                      const std::vector<Vec2>& centreLine)
{
    BuildSegmentGrid(rightEdge, leftEdge);
    BuildDirectionBuckets();
    BuildPointGrid(centreLine);
}

void TrackGrid::BuildDirectionBuckets()
{
    directionStart.assign(kDirectionBuckets + 1, 0);
    directionEntries.resize(segments.size());
    std::vector<int> bucketOf(segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const Segment& s = segments[i];
        bucketOf[i] = DirectionBucket(s.b.x - s.a.x, s.b.y - s.a.y);
        ++directionStart[bucketOf[i] + 1];
    }
    for (int b = 0; b < kDirectionBuckets; ++b)
        directionStart[b + 1] += directionStart[b];
    std::vector<uint32_t> cursor(directionStart.begin(), directionStart.end() - 1);
    for (uint32_t i = 0; i < segments.size(); ++i)
        directionEntries[cursor[bucketOf[i]]++] = i;
}

void TrackGrid::BuildSegmentGrid(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge)
{
    segments.clear();
    longSegments.clear();
    segmentCellStart.clear();
    segmentEntries.clear();
    segmentColumns = 0;
    segmentRows = 0;
    for (const std::vector<Vec2>* edge : {&rightEdge, &leftEdge})
    {
        for (size_t i = 0; i + 1 < edge->size(); ++i)
            segments.push_back(Segment{(*edge)[i], (*edge)[i + 1]});
    }

    // Short segments are filed with their boxes widened by the margin; the rest are long.
    std::vector<char> filed(segments.size(), 0);
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (uint32_t i = 0; i < segments.size(); ++i)
    {
        const Segment& s = segments[i];
        const float sx = s.b.x - s.a.x;
        const float sy = s.b.y - s.a.y;
        const float length = std::sqrt(sx * sx + sy * sy);
        if (!(length <= kLongestFiledSegment) || !IsFinite(s.a) || !IsFinite(s.b))
        {
            longSegments.push_back(i);
            continue;
        }
        filed[i] = 1;
        minX = std::min(minX, static_cast<double>(std::min(s.a.x, s.b.x)) - kSegmentMargin);
        minY = std::min(minY, static_cast<double>(std::min(s.a.y, s.b.y)) - kSegmentMargin);
        maxX = std::max(maxX, static_cast<double>(std::max(s.a.x, s.b.x)) + kSegmentMargin);
        maxY = std::max(maxY, static_cast<double>(std::max(s.a.y, s.b.y)) + kSegmentMargin);
    }
    if (!(minX <= maxX))
        return;

    segmentOriginX = minX;
    segmentOriginY = minY;
    segmentCellSize = CellSizeFor(maxX - minX, maxY - minY, kSegmentCell);
    segmentColumns = CellsFor(maxX - minX, segmentCellSize);
    segmentRows = CellsFor(maxY - minY, segmentCellSize);

    const size_t cellCount = static_cast<size_t>(segmentColumns) * segmentRows;
    segmentCellStart.assign(cellCount + 1, 0);
    auto forEachCell = [&](const Segment& s, auto&& visit) {
        const double size = segmentCellSize;
        const int x0 = CellIndex(std::min(s.a.x, s.b.x) - kSegmentMargin - minX, size, segmentColumns);
        const int x1 = CellIndex(std::max(s.a.x, s.b.x) + kSegmentMargin - minX, size, segmentColumns);
        const int y0 = CellIndex(std::min(s.a.y, s.b.y) - kSegmentMargin - minY, size, segmentRows);
        const int y1 = CellIndex(std::max(s.a.y, s.b.y) + kSegmentMargin - minY, size, segmentRows);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                visit(static_cast<size_t>(y) * segmentColumns + x);
    };
    for (uint32_t i = 0; i < segments.size(); ++i)
    {
        if (filed[i])
            forEachCell(segments[i], [&](size_t cell) { ++segmentCellStart[cell + 1]; });
    }
    for (size_t c = 0; c < cellCount; ++c)
        segmentCellStart[c + 1] += segmentCellStart[c];
    segmentEntries.resize(segmentCellStart[cellCount]);
    std::vector<uint32_t> cursor(segmentCellStart.begin(), segmentCellStart.end() - 1);
    for (uint32_t i = 0; i < segments.size(); ++i) // in index order: each cell lists ascending
    {
        if (filed[i])
            forEachCell(segments[i], [&](size_t cell) { segmentEntries[cursor[cell]++] = i; });
    }
}

void TrackGrid::BuildPointGrid(const std::vector<Vec2>& centreLine)
{
    centrePoints.clear();
    cellPoints.clear();
    pointCellStart.clear();
    pointColumns = 0;
    pointRows = 0;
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
    pointCellSize = CellSizeFor(maxX - minX, maxY - minY, kPointCell);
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
}

bool TrackGrid::CastRay(Vec2 origin, Vec2 direction, float maxLength, float* distance) const
{
    return Traverse(origin, direction, maxLength, distance, false);
}

bool TrackGrid::AnyHit(Vec2 origin, Vec2 direction, float maxLength) const
{
    return Traverse(origin, direction, maxLength, nullptr, true);
}

bool TrackGrid::CastRayLinear(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const
{
    // The smallest accepted distance over all segments is the same whichever edge is scanned
    // first, so one running best over the joined edges matches two scans and a minimum.
    float best = maxLength;
    bool hit = false;
    for (const Segment& s : segments)
    {
        hit = RaySegmentHit(origin, direction, s.a, s.b, best) || hit;
        if (hit && anyHit)
            break;
    }
    if (distance)
        *distance = best;
    return hit;
}

bool TrackGrid::Traverse(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const
{
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y;
    if (!IsFinite(origin) || !IsFinite(direction) || !(maxLength > 0.0f) ||
        maxLength > kLongestFastRay || !(std::fabs(lengthSquared - 1.0f) <= 0.001f))
        return CastRayLinear(origin, direction, maxLength, distance, anyHit);

    float best = maxLength;
    bool hit = false;
    for (uint32_t index : longSegments)
    {
        const Segment& s = segments[index];
        hit = RaySegmentHit(origin, direction, s.a, s.b, best) || hit;
    }

    // Segments nearly parallel to the ray: their computed hit distance is too loose for the cells.
    const int bucket = DirectionBucket(direction.x, direction.y);
    for (int b = bucket - 1; b <= bucket + 1 && !(hit && anyHit); ++b)
    {
        const int wrapped = (b + kDirectionBuckets) % kDirectionBuckets;
        for (uint32_t e = directionStart[wrapped]; e < directionStart[wrapped + 1]; ++e)
        {
            const Segment& s = segments[directionEntries[e]];
            hit = RaySegmentHit(origin, direction, s.a, s.b, best) || hit;
        }
    }

    if (segmentColumns > 0 && !(hit && anyHit))
    {
        // Clip the ray to the grid; outside it no filed segment can be hit.
        const double size = segmentCellSize;
        const double ox = static_cast<double>(origin.x) - segmentOriginX;
        const double oy = static_cast<double>(origin.y) - segmentOriginY;
        const double dx = direction.x;
        const double dy = direction.y;
        const double width = segmentColumns * size;
        const double height = segmentRows * size;
        double enter = 0.0;
        double leave = maxLength;
        auto clip = [&](double o, double d, double extent) {
            if (d == 0.0)
                return o >= 0.0 && o <= extent;
            double a = (0.0 - o) / d;
            double b = (extent - o) / d;
            if (a > b)
                std::swap(a, b);
            enter = std::max(enter, a);
            leave = std::min(leave, b);
            return enter <= leave;
        };
        if (clip(ox, dx, width) && clip(oy, dy, height))
        {
            int x = CellIndex(ox + dx * enter, size, segmentColumns);
            int y = CellIndex(oy + dy * enter, size, segmentRows);
            const int stepX = dx > 0.0 ? 1 : -1;
            const int stepY = dy > 0.0 ? 1 : -1;
            const double infinity = std::numeric_limits<double>::infinity();
            double nextX = dx > 0.0 ? ((x + 1) * size - ox) / dx : dx < 0.0 ? (x * size - ox) / dx : infinity;
            double nextY = dy > 0.0 ? ((y + 1) * size - oy) / dy : dy < 0.0 ? (y * size - oy) / dy : infinity;
            const double deltaX = dx != 0.0 ? size / std::fabs(dx) : infinity;
            const double deltaY = dy != 0.0 ? size / std::fabs(dy) : infinity;
            for (;;)
            {
                const size_t cell = static_cast<size_t>(y) * segmentColumns + x;
                for (uint32_t e = segmentCellStart[cell]; e < segmentCellStart[cell + 1]; ++e)
                {
                    const Segment& s = segments[segmentEntries[e]];
                    hit = RaySegmentHit(origin, direction, s.a, s.b, best) || hit;
                }
                if (hit && anyHit)
                    break;
                // A segment filed in no cell visited so far lies more than the margin away from
                // the ray up to this cell's exit, so it can only be hit beyond the exit (see the
                // header for why the float test cannot place its hit nearer).
                const double exit = std::min(nextX, nextY);
                if (hit && static_cast<double>(best) <= exit)
                    break;
                if (exit >= leave)
                    break;
                if (nextX < nextY)
                {
                    x += stepX;
                    nextX += deltaX;
                }
                else
                {
                    y += stepY;
                    nextY += deltaY;
                }
                if (x < 0 || x >= segmentColumns || y < 0 || y >= segmentRows)
                    break;
            }
        }
    }
    if (distance)
        *distance = best;
    return hit;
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

    const double size = pointCellSize;
    const int cx = CellIndex(position.x - pointOriginX, size, pointColumns);
    const int cy = CellIndex(position.y - pointOriginY, size, pointRows);
    float bestDistance = std::numeric_limits<float>::infinity();
    int best = INT_MAX;
    auto visit = [&](int x, int y) {
        if (x < 0 || x >= pointColumns || y < 0 || y >= pointRows)
            return;
        const size_t cell = static_cast<size_t>(y) * pointColumns + x;
        for (uint32_t i = pointCellStart[cell]; i < pointCellStart[cell + 1]; ++i)
        {
            const CentrePoint& p = cellPoints[i];
            const float dx = p.position.x - position.x;
            const float dy = p.position.y - position.y;
            const float d = dx * dx + dy * dy;
            // The lowest index among equal distances, as the scan that keeps the first minimum.
            if (d < bestDistance || (d == bestDistance && p.index < best))
            {
                bestDistance = d;
                best = p.index;
            }
        }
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
