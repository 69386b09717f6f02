#include "games/TrackGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "games/GridCells.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// tan(pi / 8): splits each eighth of the turn into the two sectors of DirectionSector.
constexpr float kTanEighth = 0.41421356f;

// Sector s of a direction holds the angles [s, s + 1] x 2 pi / kSectors (counter-clockwise from
// +x), up to the rounding of the comparisons, which the sector slack absorbs. No division: the
// direction is turned into the first quadrant, then compared with the diagonal and with
// tan(pi / 8).
int DirectionSector(Vec2 d)
{
    float u;
    float v;
    int quadrant;
    if (d.y >= 0.0f)
    {
        if (d.x >= 0.0f)
        {
            u = d.x;
            v = d.y;
            quadrant = 0;
        }
        else
        {
            u = d.y;
            v = -d.x;
            quadrant = 1;
        }
    }
    else if (d.x < 0.0f)
    {
        u = -d.x;
        v = -d.y;
        quadrant = 2;
    }
    else
    {
        u = -d.y;
        v = d.x;
        quadrant = 3;
    }
    int part;
    if (v <= u)
        part = v > kTanEighth * u ? 1 : 0;
    else
        part = u > kTanEighth * v ? 2 : 3;
    return quadrant * 4 + part;
}

// A convex polygon (the hull of the points given), tested against segments by separating axes:
// the polygon's edge normals and the segment's normal.
struct ConvexRegion
{
    double minX, minY, maxX, maxY;  // bounding box
    std::vector<double> axisX;      // edge normals
    std::vector<double> axisY;
    std::vector<double> low;        // the polygon's extent along each normal
    std::vector<double> high;
    std::vector<std::pair<double, double>> hull;

    explicit ConvexRegion(std::vector<std::pair<double, double>> points)
    {
        hull = ConvexHull(std::move(points));
        minX = minY = std::numeric_limits<double>::infinity();
        maxX = maxY = -minX;
        for (const auto& p : hull)
        {
            minX = std::min(minX, p.first);
            maxX = std::max(maxX, p.first);
            minY = std::min(minY, p.second);
            maxY = std::max(maxY, p.second);
        }
        for (size_t i = 0; i < hull.size(); ++i)
        {
            const auto& a = hull[i];
            const auto& b = hull[(i + 1) % hull.size()];
            const double nx = b.second - a.second;
            const double ny = a.first - b.first;
            double l = std::numeric_limits<double>::infinity();
            double h = -l;
            for (const auto& p : hull)
            {
                l = std::min(l, p.first * nx + p.second * ny);
                h = std::max(h, p.first * nx + p.second * ny);
            }
            axisX.push_back(nx);
            axisY.push_back(ny);
            low.push_back(l);
            high.push_back(h);
        }
    }

    // Whether segment a-b meets the polygon moved by (x, y).
    bool MeetsSegment(double x, double y, double ax, double ay, double bx, double by) const
    {
        for (size_t k = 0; k < axisX.size(); ++k)
        {
            const double shift = x * axisX[k] + y * axisY[k];
            const double pa = ax * axisX[k] + ay * axisY[k];
            const double pb = bx * axisX[k] + by * axisY[k];
            if (std::max(pa, pb) < low[k] + shift || std::min(pa, pb) > high[k] + shift)
                return false;
        }
        // The segment's own normal.
        const double nx = by - ay;
        const double ny = ax - bx;
        const double line = ax * nx + ay * ny;
        double l = std::numeric_limits<double>::infinity();
        double h = -l;
        for (const auto& p : hull)
        {
            const double projection = (p.first + x) * nx + (p.second + y) * ny;
            l = std::min(l, projection);
            h = std::max(h, projection);
        }
        return line >= l && line <= h;
    }

    // Andrew's monotone chain, counter-clockwise, without collinear points.
    static std::vector<std::pair<double, double>> ConvexHull(std::vector<std::pair<double, double>> points)
    {
        std::sort(points.begin(), points.end());
        std::vector<std::pair<double, double>> hull(2 * points.size());
        auto cross = [](const auto& o, const auto& a, const auto& b) {
            return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
        };
        size_t k = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
                --k;
            hull[k++] = points[i];
        }
        for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
        {
            while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0)
                --k;
            hull[k++] = points[i - 1];
        }
        hull.resize(k - 1);
        return hull;
    }
};

// The region that rays from one reach cell in one sector can sweep, with the reach bounds
// around it, relative to the cell's lower-left corner: the cell (widened by the slack and the
// lateral bound) moved along the sector's wedge from -behind to ahead, the wedge's arcs replaced
// by the tangents at their ends so that the polygon contains them.
ConvexRegion SweptRegion(int sector, double cellSize, const TrackGrid::ReachBounds& bounds)
{
    const double width = 2.0 * kPi / TrackGrid::kSectors;
    const double from = sector * width - TrackGrid::kSectorSlack;
    const double to = (sector + 1) * width + TrackGrid::kSectorSlack;
    const double tangent = 1.0 / std::cos((to - from) * 0.5);
    const double ahead = bounds.ahead * tangent;
    const double behind = -bounds.behind * tangent;
    const double wedge[5][2] = {{0.0, 0.0},
                                {ahead * std::cos(from), ahead * std::sin(from)},
                                {ahead * std::cos(to), ahead * std::sin(to)},
                                {behind * std::cos(from), behind * std::sin(from)},
                                {behind * std::cos(to), behind * std::sin(to)}};
    const double lo = -TrackGrid::kCellSlack - bounds.lateral;
    const double hi = cellSize + TrackGrid::kCellSlack + bounds.lateral;
    const double corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    std::vector<std::pair<double, double>> points;
    for (const auto& corner : corners)
        for (const auto& tip : wedge)
            points.emplace_back(corner[0] + tip[0], corner[1] + tip[1]);
    return ConvexRegion(std::move(points));
}

// Square cells over the plane, row by row, for filing segments.
struct CellGrid
{
    double originX, originY; // lower-left corner
    double size;
    int columns, rows;
};

// Calls visit(cell) for every cell of the grid whose copy of region, placed at the cell's
// lower-left corner, meets the segment: a to a + span, as the float test has them.
template <typename Visit>
void ForEachCellMeeting(const ConvexRegion& region, const CellGrid& grid, const EdgeSegment& s, Visit visit)
{
    const double ax = s.a.x;
    const double ay = s.a.y;
    const double bx = static_cast<double>(s.a.x) + s.span.x;
    const double by = static_cast<double>(s.a.y) + s.span.y;
    // Only the cells whose region's bounding box meets the segment's box.
    const int x0 = ClampCell(std::floor((std::min(ax, bx) - region.maxX - grid.originX) / grid.size), grid.columns);
    const int x1 = ClampCell(std::floor((std::max(ax, bx) - region.minX - grid.originX) / grid.size), grid.columns);
    const int y0 = ClampCell(std::floor((std::min(ay, by) - region.maxY - grid.originY) / grid.size), grid.rows);
    const int y1 = ClampCell(std::floor((std::max(ay, by) - region.minY - grid.originY) / grid.size), grid.rows);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (region.MeetsSegment(grid.originX + x * grid.size, grid.originY + y * grid.size, ax, ay, bx, by))
                visit(static_cast<size_t>(y) * grid.columns + x);
}

} // namespace

TrackGrid::ReachBounds TrackGrid::BoundsFor(double longestSegment, double longestRay)
{
    // With u = 2^-24, a direction d (|d| <= m = 1.0005), a segment span s (|s| <= L) and
    // w = origin - a, each cross product is off by at most u times the sum of its two products'
    // sizes, plus u of its own size: c = cross(d, s) by u m L + u |c|, cross(s, w) by u L |w| and
    // cross(d, w) by u m |w| (plus u of their size). The test accepts only |c| > 1e-5, so with
    // k = u / 1e-5 the computed c is within rho = k m L + 2u of the true one, relatively, and
    // f = 1 / (1 - rho) bounds every division by it. An accepted t <= T and 0 <= v <= 1 put the
    // true crossing of the two lines at t* with -f (k L |w| + 2u T) <= t* <= f (T (1 + 3u) +
    // k L |w|) and at v* within (f - 1) + f (3u + k m |w|) of [0, 1]: the segment passes within
    // L times that of the ray's line, and the origin lies within D = ahead + lateral of it,
    // which with |w| <= D + L gives D itself. The results get a quarter more as headroom.
    const double u = 0x1.0p-24;
    const double m = 1.0005;
    const double k = u / 1e-5;
    const double T = longestRay;
    const double L = longestSegment;
    const double rho = k * m * L + 2.0 * u;
    const double f = 1.0 / (1.0 - rho);
    const double grow = 2.0 * m * f * k * L;
    const double reach = (m * f * T * (1.0 + 3.0 * u) + m * f * k * L * L + L * (f - 1.0) + 3.0 * L * f * u +
                          L * L * f * k * m) /
                         (1.0 - grow);
    const double w = reach + L * (1.0 + u) + 1e-3;
    ReachBounds bounds;
    bounds.ahead = m * f * (T * (1.0 + 3.0 * u) + k * L * w);
    bounds.behind = m * f * (k * L * w + 2.0 * u * T);
    bounds.lateral = L * ((f - 1.0) + f * (3.0 * u + k * m * w)) + 1e-3;
    bounds.ahead = T + 1.25 * (bounds.ahead - T);
    bounds.behind *= 1.25;
    bounds.lateral *= 1.25;
    return bounds;
}

void TrackGrid::Build(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge,
                      const std::vector<Vec2>& centreLine)
{
    BuildSegments(rightEdge, leftEdge);
    BuildReachLists();
    BuildNearLists();
    columns.Finish();
    BuildPointGrid(centreLine);
}

void TrackGrid::BuildSegments(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge)
{
    segments.clear();
    columns.Clear();
    filedSegments.clear();
    double longest = 0.0;
    for (const std::vector<Vec2>* edge : {&rightEdge, &leftEdge})
    {
        for (size_t i = 0; i + 1 < edge->size(); ++i)
        {
            const Vec2 a = (*edge)[i];
            const Vec2 b = (*edge)[i + 1];
            const EdgeSegment segment{a, Vec2{b.x - a.x, b.y - a.y}};
            const double length = std::hypot(static_cast<double>(segment.span.x), static_cast<double>(segment.span.y));
            if (!(length <= kLongestFiledSegment) || !IsFinite(a) || !IsFinite(b))
            {
                columns.Append(segment);
            }
            else
            {
                filedSegments.push_back(static_cast<uint32_t>(segments.size()));
                longest = std::max(longest, length);
            }
            segments.push_back(segment);
        }
    }
    longEnd = columns.Size();
    longestFiled = longest;
    reachBounds = BoundsFor(longest, kLongestFastRay);
}

void TrackGrid::FiledBox(double margin, double& minX, double& minY, double& maxX, double& maxY) const
{
    minX = minY = std::numeric_limits<double>::infinity();
    maxX = maxY = -minX;
    for (uint32_t i : filedSegments)
    {
        const EdgeSegment& s = segments[i];
        minX = std::min({minX, static_cast<double>(s.a.x), static_cast<double>(s.a.x) + s.span.x});
        maxX = std::max({maxX, static_cast<double>(s.a.x), static_cast<double>(s.a.x) + s.span.x});
        minY = std::min({minY, static_cast<double>(s.a.y), static_cast<double>(s.a.y) + s.span.y});
        maxY = std::max({maxY, static_cast<double>(s.a.y), static_cast<double>(s.a.y) + s.span.y});
    }
    minX -= margin;
    minY -= margin;
    maxX += margin;
    maxY += margin;
}

void TrackGrid::BuildReachLists()
{
    reach.Clear();
    if (filedSegments.empty())
        return;

    // Origins farther than the reach from every filed segment reach none of them.
    const double reachDistance = reachBounds.ahead + reachBounds.lateral + 1.0;
    double minX, minY, maxX, maxY;
    FiledBox(reachDistance, minX, minY, maxX, maxY);

    double size = std::max<double>(kReachCell, std::sqrt((maxX - minX) * (maxY - minY) / kMaxReachCells));
    std::vector<std::pair<uint32_t, uint32_t>> entries; // (list, segment)
    for (;;)
    {
        const int columnCount = CellsFor(maxX - minX, size);
        const int rowCount = CellsFor(maxY - minY, size);
        // Every kSampleStride-th segment, filed first, tells roughly how many entries this size
        // makes: a size that is over the budget by that count is passed over without filing
        // everything at it (a long track went through two or three full passes). Any size gives
        // lists that hold every segment a ray can reach, so the guess decides the speed only.
        constexpr size_t kSampleStride = 8;
        constexpr size_t kSampledTrack = 4096; // segments; a shorter track fits at the first size
        const bool canGrow = columnCount > 1 || rowCount > 1;
        if (canGrow && filedSegments.size() >= kSampledTrack)
        {
            size_t sampled = 0;
            const CellGrid grid{minX, minY, size, columnCount, rowCount};
            for (int sector = 0; sector < kSectors && static_cast<double>(sampled * kSampleStride) <= kReachBudget;
                 ++sector)
            {
                const ConvexRegion region = SweptRegion(sector, size, reachBounds);
                for (size_t k = 0; k < filedSegments.size(); k += kSampleStride)
                    ForEachCellMeeting(region, grid, segments[filedSegments[k]], [&](size_t) { ++sampled; });
            }
            if (static_cast<double>(sampled * kSampleStride) > kReachBudget)
            {
                size *= 2.0;
                continue;
            }
            entries.reserve(sampled * kSampleStride + sampled * kSampleStride / 8);
        }
        entries.clear();
        bool overBudget = false;
        for (int sector = 0; sector < kSectors && !overBudget; ++sector)
        {
            const ConvexRegion region = SweptRegion(sector, size, reachBounds);
            const CellGrid grid{minX, minY, size, columnCount, rowCount};
            for (uint32_t i : filedSegments)
                ForEachCellMeeting(region, grid, segments[i], [&](size_t cell) {
                    entries.emplace_back(static_cast<uint32_t>(cell * kSectors + sector), i);
                });
            overBudget = static_cast<double>(entries.size()) > kReachBudget;
        }
        if (overBudget && (columnCount > 1 || rowCount > 1))
        {
            size *= 2.0;
            continue;
        }
        reach = ListGrid{{}, minX, minY, 1.0 / size, columnCount, rowCount};
        break;
    }

    FileLists(entries, static_cast<size_t>(reach.columns) * reach.rows * kSectors, reach.start);
}

void TrackGrid::FileLists(const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t lists,
                          std::vector<uint32_t>& start)
{
    // A counting sort by list, which keeps each list's segments in the order they were found.
    start.assign(lists + 1, 0);
    for (const auto& entry : entries)
        ++start[entry.first + 1];
    start[0] = columns.Size();
    for (size_t l = 0; l < lists; ++l)
        start[l + 1] += start[l];
    std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
    std::vector<uint32_t> order(entries.size());
    for (const auto& entry : entries)
        order[cursor[entry.first]++ - start[0]] = entry.second;
    columns.Reserve(entries.size());
    for (uint32_t segment : order)
        columns.Append(segments[segment]);
}

void TrackGrid::BuildNearLists()
{
    near.Clear();
    if (filedSegments.empty())
        return;
    // A near ray accepts only segments within this of a point within kNearReach of the centre.
    const ReachBounds bounds = BoundsFor(longestFiled, kLongestNearRay);
    const double reachDistance = kNearReach + bounds.lateral + std::max(bounds.behind, bounds.ahead - kLongestNearRay + 0.01) +
                         kCellSlack;
    double minX, minY, maxX, maxY;
    FiledBox(reachDistance + 1.0, minX, minY, maxX, maxY);
    const double size = CellSizeFor(maxX - minX, maxY - minY, kNearCell, kMaxCellsPerAxis);
    const int columnCount = CellsFor(maxX - minX, size);
    const int rowCount = CellsFor(maxY - minY, size);
    // The cell widened by the reach on every side holds every point within the reach of it.
    const double r = reachDistance;
    const ConvexRegion region({{-r, -r}, {size + r, -r}, {size + r, size + r}, {-r, size + r}});
    std::vector<std::pair<uint32_t, uint32_t>> entries; // (cell, segment)
    const CellGrid grid{minX, minY, size, columnCount, rowCount};
    for (uint32_t i : filedSegments)
        ForEachCellMeeting(region, grid, segments[i],
                           [&](size_t cell) { entries.emplace_back(static_cast<uint32_t>(cell), i); });
    near = ListGrid{{}, minX, minY, 1.0 / size, columnCount, rowCount};
    FileLists(entries, static_cast<size_t>(columnCount) * rowCount, near.start);
}

bool TrackGrid::CastRay(Vec2 origin, Vec2 direction, float maxLength, float* distance) const
{
    return Query(origin, direction, maxLength, distance, false);
}

bool TrackGrid::AnyHit(Vec2 origin, Vec2 direction, float maxLength) const
{
    return Query(origin, direction, maxLength, nullptr, true);
}

bool TrackGrid::CastRayLinear(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const
{
    // The smallest accepted distance over all segments is the same whichever edge is scanned
    // first, so one running best over the joined edges matches two scans and a minimum.
    float best = maxLength;
    bool hit = false;
    for (const EdgeSegment& s : segments)
    {
        hit = HitSegment(origin, direction, s, best) || hit;
        if (hit && anyHit)
            break;
    }
    if (distance)
        *distance = best;
    return hit;
}

bool TrackGrid::Query(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const
{
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y;
    if (!IsFinite(origin) || !IsFinite(direction) || !(maxLength > 0.0f) ||
        maxLength > kLongestFastRay || !(std::fabs(lengthSquared - 1.0f) <= 0.001f))
        return CastRayLinear(origin, direction, maxLength, distance, anyHit);

    ColumnRange ranges[2];
    int count = 0;
    ranges[count++] = ColumnRange{0, longEnd};
    // An origin outside the reach cells is out of reach of every filed segment.
    size_t cell = 0;
    if (reach.columns > 0 && reach.CellOf(origin.x, origin.y, cell))
    {
        const size_t list = cell * kSectors + DirectionSector(direction);
        ranges[count++] = ColumnRange{reach.start[list], reach.start[list + 1]};
    }
    float best = maxLength;
    const bool hit = NearestHitInColumns(columns, ranges, count, origin, direction, best);
    if (distance)
        *distance = best;
    return hit;
}

bool TrackGrid::AnyHitNear(Vec2 centre, const ColumnRay* rays, int count) const
{
    bool nearby = near.columns > 0 && IsFinite(centre);
    for (int r = 0; r < count && nearby; ++r)
    {
        const ColumnRay& ray = rays[r];
        const float lengthSquared = ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y;
        nearby = IsFinite(ray.origin) && IsFinite(ray.direction) && ray.length > 0.0f && ray.length <= kLongestNearRay &&
               std::fabs(lengthSquared - 1.0f) <= 0.001f;
        // Both ends within the reach, and so the whole ray.
        const double ox = static_cast<double>(ray.origin.x) - centre.x;
        const double oy = static_cast<double>(ray.origin.y) - centre.y;
        const double ex = ox + static_cast<double>(ray.length) * ray.direction.x;
        const double ey = oy + static_cast<double>(ray.length) * ray.direction.y;
        const double reachSquared = static_cast<double>(kNearReach) * kNearReach;
        nearby = nearby && ox * ox + oy * oy <= reachSquared && ex * ex + ey * ey <= reachSquared;
    }
    if (!nearby)
    {
        for (int r = 0; r < count; ++r)
            if (AnyHit(rays[r].origin, rays[r].direction, rays[r].length))
                return true;
        return false;
    }
    if (AnyHitInColumns(columns, ColumnRange{0, longEnd}, rays, count))
        return true;
    size_t cell = 0;
    if (!near.CellOf(centre.x, centre.y, cell))
        return false; // out of reach of every filed segment
    return AnyHitInColumns(columns, ColumnRange{near.start[cell], near.start[cell + 1]}, rays, count);
}
