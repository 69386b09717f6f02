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

int ClampCell(double cell, int cells)
{
    if (!(cell >= 0.0))
        return 0;
    if (cell > cells - 1)
        return cells - 1;
    return static_cast<int>(cell);
}

int CellIndex(double offset, double size, int cells)
{
    return ClampCell(std::floor(offset / size), cells);
}

// Bucket of a direction (x, y) modulo pi, by a pseudo-angle that costs one division: for
// directions with y >= 0 it runs from 0 at +x through 1 at +y to 2 at -x, and it never grows
// faster than the angle itself, so a bucket kDirectionBucketWidth wide in it spans at least as
// much angle. A zero or non-finite vector lands in bucket 0 (such a segment is never hit).
int DirectionBucket(float x, float y)
{
    if (y < 0.0f || (y == 0.0f && x < 0.0f))
    {
        x = -x;
        y = -y;
    }
    float pseudo = 0.0f;
    if (x >= 0.0f)
        pseudo = x + y > 0.0f ? y / (x + y) : 0.0f;
    else
        pseudo = 1.0f + (-x) / (y - x);
    if (!(pseudo >= 0.0f))
        return 0;
    const int bucket = static_cast<int>(pseudo / TrackGrid::kDirectionBucketWidth);
    return std::min(bucket, TrackGrid::kDirectionBuckets - 1);
}

// Narrows [enter, leave] to the part of the ray o + d t that lies in [0, extent] along one axis;
// false when nothing is left.
[[gnu::always_inline]] inline bool ClipToSlab(double o, double d, double inverse, double extent, double& enter,
                                              double& leave)
{
    if (d == 0.0)
        return o >= 0.0 && o <= extent;
    double a = (0.0 - o) * inverse;
    double b = (extent - o) * inverse;
    if (a > b)
        std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
    return enter <= leave;
}

// The ray-segment test on a segment stored with its span: t = cross(span, w) / c and
// v = cross(direction, w) / c, hit when 0 < t <= best and 0 <= v <= 1. The divisions are only
// made once the signs and the distance can still pass, which leaves every result unchanged.
[[gnu::always_inline]] inline bool HitSegment(Vec2 origin, Vec2 direction, const TrackGrid::Segment& s, float& best)
{
    const float wx = origin.x - s.a.x;
    const float wy = origin.y - s.a.y;
    const float c = direction.x * s.span.y - direction.y * s.span.x;
    if (!(std::fabs(c) > 0.00001f))
        return false;
    const float nt = s.span.x * wy - s.span.y * wx;
    // t = nt / c is positive only when nt is non-zero and has the sign of c.
    if (c > 0.0f ? !(nt > 0.0f) : !(nt < 0.0f))
        return false;
    const float t = nt / c;
    if (!(t <= best))
        return false;
    const float v = (direction.x * wy - direction.y * wx) / c;
    if (t > 0.0f && v >= 0.0f && v <= 1.0f)
    {
        best = t;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool HitAny(Vec2 origin, Vec2 direction, const TrackGrid::Segment* first,
                                          const TrackGrid::Segment* last, float& best)
{
    bool hit = false;
    for (const TrackGrid::Segment* s = first; s != last; ++s)
        hit = HitSegment(origin, direction, *s, best) || hit;
    return hit;
}
} // namespace

void TrackGrid::Build(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge,
                      const std::vector<Vec2>& centreLine)
{
    BuildSegmentGrid(rightEdge, leftEdge);
    BuildDirectionBuckets();
    BuildPointGrid(centreLine);
}

bool TrackGrid::BoxMayHit(float minX, float minY, float maxX, float maxY) const
{
    if (occupancyColumns == 0)
        return false;
    if (!(minX <= maxX) || !(minY <= maxY))
        return true; // not a box: let the rays decide
    // One extra cell on every side absorbs the rounding of the cell indices.
    const double x0 = std::floor((minX - segmentOriginX) * occupancyInverseCellSize) - 1.0;
    const double x1 = std::floor((maxX - segmentOriginX) * occupancyInverseCellSize) + 1.0;
    const double y0 = std::floor((minY - segmentOriginY) * occupancyInverseCellSize) - 1.0;
    const double y1 = std::floor((maxY - segmentOriginY) * occupancyInverseCellSize) + 1.0;
    if (x1 < 0.0 || y1 < 0.0 || x0 > occupancyColumns - 1 || y0 > occupancyRows - 1)
        return false;
    const int left = ClampCell(x0, occupancyColumns);
    const int right = ClampCell(x1, occupancyColumns);
    const int bottom = ClampCell(y0, occupancyRows);
    const int top = ClampCell(y1, occupancyRows);
    if (right - left > 256)
        return true; // a huge box: not worth the bits
    for (int y = bottom; y <= top; ++y)
    {
        const uint64_t* row = &occupancy[static_cast<size_t>(y) * occupancyWords];
        for (int word = left / 64; word <= right / 64; ++word)
        {
            uint64_t mask = ~uint64_t{0};
            if (word == left / 64)
                mask &= ~uint64_t{0} << (left % 64);
            if (word == right / 64 && right % 64 != 63)
                mask &= (uint64_t{1} << (right % 64 + 1)) - 1;
            if (row[word] & mask)
                return true;
        }
    }
    return false;
}

void TrackGrid::BuildSegmentGrid(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge)
{
    segments.clear();
    longSegments.clear();
    segmentCellStart.clear();
    segmentEntries.clear();
    segmentColumns = 0;
    segmentRows = 0;
    occupancy.clear();
    occupancyColumns = 0;
    occupancyRows = 0;
    occupancyWords = 0;

    // Each segment's box widened by the margin; empty for the segments that are not filed.
    struct Box
    {
        double minX, minY, maxX, maxY;
        bool filed;
    };
    std::vector<Box> boxes;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const std::vector<Vec2>* edge : {&rightEdge, &leftEdge})
    {
        for (size_t i = 0; i + 1 < edge->size(); ++i)
        {
            const Vec2 a = (*edge)[i];
            const Vec2 b = (*edge)[i + 1];
            const Segment segment{a, Vec2{b.x - a.x, b.y - a.y}};
            segments.push_back(segment);
            const float length = std::sqrt(segment.span.x * segment.span.x + segment.span.y * segment.span.y);
            Box box{std::min<double>(a.x, b.x) - kSegmentMargin, std::min<double>(a.y, b.y) - kSegmentMargin,
                    std::max<double>(a.x, b.x) + kSegmentMargin, std::max<double>(a.y, b.y) + kSegmentMargin, true};
            if (!(length <= kLongestFiledSegment) || !IsFinite(a) || !IsFinite(b))
            {
                box.filed = false;
                longSegments.push_back(segment);
            }
            else
            {
                minX = std::min(minX, box.minX);
                minY = std::min(minY, box.minY);
                maxX = std::max(maxX, box.maxX);
                maxY = std::max(maxY, box.maxY);
            }
            boxes.push_back(box);
        }
    }
    if (!(minX <= maxX))
        return;

    segmentOriginX = minX;
    segmentOriginY = minY;
    segmentCellSize = CellSizeFor(maxX - minX, maxY - minY, kSegmentCell);
    segmentInverseCellSize = 1.0 / segmentCellSize;
    segmentColumns = CellsFor(maxX - minX, segmentCellSize);
    segmentRows = CellsFor(maxY - minY, segmentCellSize);

    const size_t cellCount = static_cast<size_t>(segmentColumns) * segmentRows;
    segmentCellStart.assign(cellCount + 1, 0);
    auto forEachCell = [&](const Box& box, auto&& visit) {
        const int x0 = CellIndex(box.minX - minX, segmentCellSize, segmentColumns);
        const int x1 = CellIndex(box.maxX - minX, segmentCellSize, segmentColumns);
        const int y0 = CellIndex(box.minY - minY, segmentCellSize, segmentRows);
        const int y1 = CellIndex(box.maxY - minY, segmentCellSize, segmentRows);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                visit(static_cast<size_t>(y) * segmentColumns + x);
    };
    for (const Box& box : boxes)
    {
        if (box.filed)
            forEachCell(box, [&](size_t cell) { ++segmentCellStart[cell + 1]; });
    }
    for (size_t c = 0; c < cellCount; ++c)
        segmentCellStart[c + 1] += segmentCellStart[c];
    segmentEntries.resize(segmentCellStart[cellCount]);
    std::vector<uint32_t> cursor(segmentCellStart.begin(), segmentCellStart.end() - 1);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (boxes[i].filed)
            forEachCell(boxes[i], [&](size_t cell) { segmentEntries[cursor[cell]++] = segments[i]; });
    }

    // The occupancy bits, from the same widened boxes.
    const double width = segmentColumns * segmentCellSize;
    const double height = segmentRows * segmentCellSize;
    occupancyCellSize = CellSizeFor(width, height, kOccupancyCell);
    occupancyInverseCellSize = 1.0 / occupancyCellSize;
    occupancyColumns = CellsFor(width, occupancyCellSize);
    occupancyRows = CellsFor(height, occupancyCellSize);
    occupancyWords = (occupancyColumns + 63) / 64;
    occupancy.assign(static_cast<size_t>(occupancyWords) * occupancyRows, 0);
    for (const Box& box : boxes)
    {
        if (!box.filed)
            continue;
        const int x0 = CellIndex(box.minX - minX, occupancyCellSize, occupancyColumns);
        const int x1 = CellIndex(box.maxX - minX, occupancyCellSize, occupancyColumns);
        const int y0 = CellIndex(box.minY - minY, occupancyCellSize, occupancyRows);
        const int y1 = CellIndex(box.maxY - minY, occupancyCellSize, occupancyRows);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                occupancy[static_cast<size_t>(y) * occupancyWords + x / 64] |= uint64_t{1} << (x % 64);
    }
}

void TrackGrid::BuildDirectionBuckets()
{
    directionStart.assign(kDirectionBuckets + 1, 0);
    directionEntries.resize(segments.size());
    std::vector<int> bucketOf(segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
    {
        bucketOf[i] = DirectionBucket(segments[i].span.x, segments[i].span.y);
        ++directionStart[bucketOf[i] + 1];
    }
    for (int b = 0; b < kDirectionBuckets; ++b)
        directionStart[b + 1] += directionStart[b];
    std::vector<uint32_t> cursor(directionStart.begin(), directionStart.end() - 1);
    for (size_t i = 0; i < segments.size(); ++i)
        directionEntries[cursor[bucketOf[i]]++] = segments[i];
}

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

bool TrackGrid::CastRay(Vec2 origin, Vec2 direction, float maxLength, float* distance) const
{
    return Traverse(origin, direction, maxLength, distance, false, true);
}

bool TrackGrid::AnyHit(Vec2 origin, Vec2 direction, float maxLength) const
{
    return Traverse(origin, direction, maxLength, nullptr, true, true);
}

bool TrackGrid::AnyHitUnfiled(Vec2 origin, Vec2 direction, float maxLength) const
{
    return Traverse(origin, direction, maxLength, nullptr, true, false);
}

bool TrackGrid::CastRayLinear(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const
{
    // The smallest accepted distance over all segments is the same whichever edge is scanned
    // first, so one running best over the joined edges matches two scans and a minimum.
    float best = maxLength;
    bool hit = false;
    for (const Segment& s : segments)
    {
        hit = HitSegment(origin, direction, s, best) || hit;
        if (hit && anyHit)
            break;
    }
    if (distance)
        *distance = best;
    return hit;
}

bool TrackGrid::Traverse(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit,
                         bool cells) const
{
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y;
    if (!IsFinite(origin) || !IsFinite(direction) || !(maxLength > 0.0f) ||
        maxLength > kLongestFastRay || !(std::fabs(lengthSquared - 1.0f) <= 0.001f))
        return CastRayLinear(origin, direction, maxLength, distance, anyHit);

    float best = maxLength;
    bool hit = HitAny(origin, direction, longSegments.data(), longSegments.data() + longSegments.size(), best);

    // Segments nearly parallel to the ray: their computed hit distance is too loose for the cells.
    const int bucket = DirectionBucket(direction.x, direction.y);
    const int firstBucket = bucket > 0 ? bucket - 1 : kDirectionBuckets - 1;
    const int lastBucket = bucket < kDirectionBuckets - 1 ? bucket + 1 : 0;
    for (int b : {firstBucket, bucket, lastBucket})
    {
        const Segment* entries = directionEntries.data();
        hit = HitAny(origin, direction, entries + directionStart[b], entries + directionStart[b + 1], best) || hit;
    }

    if (cells && segmentColumns > 0 && !(hit && anyHit))
    {
        // Clip the ray to the grid; outside it no filed segment can be hit.
        const double size = segmentCellSize;
        const double ox = static_cast<double>(origin.x) - segmentOriginX;
        const double oy = static_cast<double>(origin.y) - segmentOriginY;
        const double dx = direction.x;
        const double dy = direction.y;
        const double inverseX = 1.0 / dx; // infinite for an axis-parallel ray
        const double inverseY = 1.0 / dy;
        double enter = 0.0;
        double leave = maxLength;
        if (ClipToSlab(ox, dx, inverseX, segmentColumns * size, enter, leave) &&
            ClipToSlab(oy, dy, inverseY, segmentRows * size, enter, leave))
        {
            int x = ClampCell(std::floor((ox + dx * enter) * segmentInverseCellSize), segmentColumns);
            int y = ClampCell(std::floor((oy + dy * enter) * segmentInverseCellSize), segmentRows);
            const int stepX = dx > 0.0 ? 1 : -1;
            const int stepY = dy > 0.0 ? 1 : -1;
            const double infinity = std::numeric_limits<double>::infinity();
            double nextX = dx > 0.0 ? ((x + 1) * size - ox) * inverseX : dx < 0.0 ? (x * size - ox) * inverseX : infinity;
            double nextY = dy > 0.0 ? ((y + 1) * size - oy) * inverseY : dy < 0.0 ? (y * size - oy) * inverseY : infinity;
            const double deltaX = dx != 0.0 ? size * std::fabs(inverseX) : infinity;
            const double deltaY = dy != 0.0 ? size * std::fabs(inverseY) : infinity;
            const Segment* entries = segmentEntries.data();
            for (;;)
            {
                const size_t cell = static_cast<size_t>(y) * segmentColumns + x;
                hit = HitAny(origin, direction, entries + segmentCellStart[cell], entries + segmentCellStart[cell + 1], best) || hit;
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

    if (candidateColumns > 0)
    {
        const double x = std::floor((position.x - candidateOriginX) * candidateInverseCellSize);
        const double y = std::floor((position.y - candidateOriginY) * candidateInverseCellSize);
        if (x >= 0.0 && x < candidateColumns && y >= 0.0 && y < candidateRows)
        {
            const size_t cell = static_cast<size_t>(y) * candidateColumns + static_cast<size_t>(x);
            float bestDistance = std::numeric_limits<float>::infinity();
            int best = INT_MAX;
            for (uint32_t i = candidateStart[cell]; i < candidateStart[cell + 1]; ++i)
            {
                const CentrePoint& p = candidates[i];
                const float dx = p.position.x - position.x;
                const float dy = p.position.y - position.y;
                const float d = dx * dx + dy * dy;
                if (d < bestDistance || (d == bestDistance && p.index < best))
                {
                    bestDistance = d;
                    best = p.index;
                }
            }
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
