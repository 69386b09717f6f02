#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "games/SegmentBatch.h"
#include "maths/Maths.h"

// Lists and grids over the racer's sampled track that answer the car's per-step queries with the
// very results of the plain linear scans, only faster: every ray test is the same float test on
// the same points, and a segment is left out of a ray's lists only when the ray cannot reach it.
// Built on the GUI thread by RacerSystem::Rebuild; read-only afterwards, so any number of worker
// threads may query it at once.
class TrackGrid
{
public:
    // One centre-line point with its index in the centre line.
    struct CentrePoint
    {
        Vec2 position;
        int index = 0;
    };

    // Why the reach lists are exact. The float test rounds each product, difference and
    // quotient, but it cannot accept a segment far from the ray: for segments of length at most
    // L, a ray of at most kLongestFastRay accepts only segments that pass within a lateral
    // distance of the ray's line somewhere between a little behind its origin and a little beyond
    // its end (see ReachBounds). A ray from a point of a cell, in a direction of a sector, stays
    // inside the cell swept along the sector's wedge, so the segments that meet that region,
    // widened by those bounds, make the cell's list for the sector.

    // Rays longer than this, or with a direction whose length is not 1, go to the linear scan.
    static constexpr float kLongestFastRay = 13.0f;
    // Segments longer than this are tested by every ray instead of being filed.
    static constexpr float kLongestFiledSegment = 8.0f;
    // Reach lists: cells of kReachCell world units, kSectors sectors of direction each.
    static constexpr float kReachCell = 4.0f;
    static constexpr int kSectors = 16;              // a sixteenth of the full turn each
    static constexpr double kSectorSlack = 0.002;    // radians added on both sides of a sector
    static constexpr double kCellSlack = 0.05;       // world units added around a cell
    static constexpr int kMaxReachCells = 16384;     // larger tracks get larger cells
    static constexpr double kReachBudget = 4e6;      // list entries above which cells grow
    // Near lists, for the short rays of a car body: cells of kNearCell world units, each listing
    // the filed segments that a ray of at most kLongestNearRay, whose ends lie within kNearReach
    // of a point of the cell, can accept.
    static constexpr float kNearCell = 2.0f;
    static constexpr float kNearReach = 3.4f;
    static constexpr float kLongestNearRay = 6.0f;
    // Centre-line queries.
    static constexpr float kPointCell = 8.0f;        // cell size of the centre-line grid, world units
    static constexpr float kCandidateCell = 4.0f;    // cell size of the candidate lists, world units
    static constexpr float kCandidateReach = 16.0f;  // how far beyond the centre line they extend
    static constexpr double kCandidateBudget = 4e6;  // cells x points above which they are not built
    static constexpr int kMaxCellsPerAxis = 1024;    // larger tracks get larger cells

    // How far from a ray a segment that the float test accepts can lie, for segments no longer
    // than a given length and rays of at most a given length: such a segment passes within
    // lateral of the ray's line, at a distance along the line between -behind and ahead.
    struct ReachBounds
    {
        double behind = 0.0;  // world units
        double ahead = 0.0;
        double lateral = 0.0;
    };
    static ReachBounds BoundsFor(double longestSegment, double longestRay);

    // Edge segments.
    std::vector<EdgeSegment> segments;      // all of them, right edge first, in polyline order
    // Copies of the segments laid out for the batch test: the long segments, which every ray
    // tests, in columns [0, longEnd), then the reach lists, then the near lists.
    SegmentColumns columns;
    uint32_t longEnd = 0;
    // Lists of columns filed by the cells of a grid over the filed segments' box: list l holds
    // columns [start[l], start[l + 1]).
    struct ListGrid
    {
        std::vector<uint32_t> start;
        double originX = 0.0;         // lower-left corner of the cells
        double originY = 0.0;
        double inverseCellSize = 1.0; // 1 / the side of a cell
        int columns = 0;              // 0 when no segment is filed
        int rows = 0;

        // No cells, keeping the lists' storage.
        void Clear()
        {
            start.clear();
            columns = 0;
            rows = 0;
        }
        // The cell holding (x, y), row by row; false outside the grid.
        bool CellOf(double x, double y, size_t& cell) const
        {
            const double column = std::floor((x - originX) * inverseCellSize);
            const double row = std::floor((y - originY) * inverseCellSize);
            if (!(column >= 0.0 && column < columns && row >= 0.0 && row < rows))
                return false;
            cell = static_cast<size_t>(row) * columns + static_cast<size_t>(column);
            return true;
        }
    };

    // Reach lists: list (cell * kSectors + sector) holds the filed segments that rays from the
    // cell in the sector can reach, in polyline order.
    ListGrid reach{{}, 0.0, 0.0, 1.0 / kReachCell};
    ReachBounds reachBounds;                // for the longest filed segment

    // Near lists: cell c holds the filed segments within reach of a point near the cell.
    ListGrid near{{}, 0.0, 0.0, 1.0 / kNearCell};

    // Centre-line grid.
    std::vector<CentrePoint> centrePoints; // the centre line in index order (linear fallback)
    std::vector<CentrePoint> cellPoints;   // the same points grouped by cell
    std::vector<uint32_t> pointCellStart;  // cell c holds cellPoints[start[c] .. start[c + 1])
    double pointOriginX = 0.0;
    double pointOriginY = 0.0;
    double pointCellSize = kPointCell;
    int pointColumns = 0;                  // 0 when the linear scan serves the centre line
    int pointRows = 0;

    // Nearest-point candidates: for every cell of a grid over the centre line widened by
    // kCandidateReach, the points that can be the nearest one to some position in the cell (in
    // index order). Positions outside it use the ring search of the grid above.
    std::vector<uint32_t> candidateStart;  // cell c holds candidates[start[c] .. start[c + 1])
    std::vector<CentrePoint> candidates;
    double candidateOriginX = 0.0;
    double candidateOriginY = 0.0;
    double candidateInverseCellSize = 1.0 / kCandidateCell;
    int candidateColumns = 0;              // 0 when the track is too big for the lists
    int candidateRows = 0;

    // Refiles everything; storage is kept between calls.
    void Build(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge,
               const std::vector<Vec2>& centreLine);

    // The nearest hit of the ray on either edge within maxLength, exactly as testing every
    // segment of both edges and keeping the smallest distance; distance gets maxLength on a miss.
    // The ray-segment test: with a unit direction, a segment is hit at a distance t with
    // 0 < t <= maxLength where the ray meets it; parallel pairs (|cross| <= 0.00001) never hit.
    bool CastRay(Vec2 origin, Vec2 direction, float maxLength, float* distance) const;
    // Whether the ray hits either edge within maxLength, by the same test.
    bool AnyHit(Vec2 origin, Vec2 direction, float maxLength) const;
    // Whether any of the rays hits either edge within its length, exactly as AnyHit for each;
    // fast when every ray is at most kLongestNearRay long and both its ends lie within
    // kNearReach of centre, as the sides of a car body around its middle.
    bool AnyHitNear(Vec2 centre, const ColumnRay* rays, int count) const;
    // Index of the centre-line point nearest to position: the smallest squared distance, the
    // lowest index among equals, exactly as the linear scan. 0 for an empty centre line.
    int NearestCentrePoint(Vec2 position) const;

private:
    void BuildSegments(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge);
    // The box around the filed segments' end points, widened by margin on every side.
    void FiledBox(double margin, double& minX, double& minY, double& maxX, double& maxY) const;
    void BuildReachLists();
    void BuildNearLists();
    // Appends the segments of the (list, segment) pairs to the columns, list by list, each list in
    // the order of the pairs, and sets start[l] .. start[l + 1] to the columns of list l.
    void FileLists(const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t lists, std::vector<uint32_t>& start);
    void BuildPointGrid(const std::vector<Vec2>& centreLine);
    void BuildCandidates(double minX, double minY, double maxX, double maxY);
    // What the lists do not cover (long or non-unit rays, non-finite input, a centre line the
    // grid cannot hold) is answered by scanning every segment or every point.
    bool CastRayLinear(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const;
    int NearestCentrePointLinear(Vec2 position) const;
    bool Query(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const;

    std::vector<uint32_t> filedSegments; // indices into segments; Build's scratch, kept for its storage
    double longestFiled = 0.0;           // world units
};
