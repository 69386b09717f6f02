#pragma once

#include <cstdint>
#include <vector>

#include "maths/Maths.h"

// Uniform grids over the racer's sampled track that answer the car's per-step queries with the
// very results of the plain linear scans, only faster: every ray test is the same float test on
// the same points, and a cell is skipped only when no segment listed outside the visited cells
// can change the answer. Built on the GUI thread by RacerSystem::Rebuild; read-only afterwards,
// so any number of worker threads may query it at once.
class TrackGrid
{
public:
    // One edge segment as the hit test reads it: its first point and its span b - a, computed
    // once in float exactly as the test would compute it.
    struct Segment
    {
        Vec2 a;
        Vec2 span;
    };

    // One centre-line point with its index in the centre line.
    struct CentrePoint
    {
        Vec2 position;
        int index = 0;
    };

    // Why skipping cells is exact. When the float test accepts a segment at distance t, the
    // accepted point of the segment lies on the ray's line, and its place along the line differs
    // from t by at most about 9 x 2^-24 x (t + |segment|) / sin(angle between ray and segment).
    // Segments within kParallelWindow of the ray's direction are therefore tested by every ray
    // (kept in buckets by direction); for all others that error stays far below kSegmentMargin,
    // the distance by which each segment's box is widened when it is filed in cells. So a
    // segment filed in no cell visited so far can only be hit beyond the last visited cell.
    static constexpr double kParallelWindow = 0.001; // radians
    static constexpr float kSegmentMargin = 0.1f;    // world units
    // Rays longer than this, or with a direction whose length is not 1, go to the linear scan.
    static constexpr float kLongestFastRay = 13.0f;
    // Segments longer than this are tested by every ray instead of being filed in cells.
    static constexpr float kLongestFiledSegment = 8.0f;
    static constexpr float kSegmentCell = 3.0f;   // cell size of the segment grid, world units
    static constexpr float kOccupancyCell = 1.0f; // cell size of the occupancy bits, world units
    static constexpr float kPointCell = 8.0f;
    static constexpr float kCandidateCell = 4.0f;    // cell size of the candidate lists, world units
    static constexpr float kCandidateReach = 16.0f;  // how far beyond the centre line they extend
    static constexpr double kCandidateBudget = 4e6;  // cells x points above which they are not built     // cell size of the centre-line grid, world units
    static constexpr int kMaxCellsPerAxis = 1024; // larger tracks get larger cells
    // Direction buckets over a pseudo-angle in [0, 2) (see DirectionBucket); each is wider than
    // kParallelWindow so that a ray's own bucket and its two neighbours hold every segment within
    // the window, whatever the rounding.
    static constexpr int kDirectionBuckets = 1900;
    static constexpr float kDirectionBucketWidth = 2.0f / kDirectionBuckets;

    // Segment grid. Lists hold copies of the segments, so a query walks contiguous memory.
    std::vector<Segment> segments;          // all edge segments, right edge first, in polyline order
    std::vector<Segment> longSegments;      // the ones tested by every ray
    std::vector<uint32_t> directionStart;   // bucket b holds directionEntries[start[b] .. start[b + 1])
    std::vector<Segment> directionEntries;  // all segments by direction modulo pi
    std::vector<uint32_t> segmentCellStart; // cell c holds segmentEntries[start[c] .. start[c + 1])
    std::vector<Segment> segmentEntries;    // filed segments, in polyline order within a cell
    double segmentOriginX = 0.0;            // lower-left corner of the segment grid
    double segmentOriginY = 0.0;
    double segmentCellSize = kSegmentCell;
    double segmentInverseCellSize = 1.0 / kSegmentCell;
    int segmentColumns = 0;                 // 0 when no segment is filed
    int segmentRows = 0;

    // Fine occupancy over the same corner: one bit per kOccupancyCell square, set where the
    // widened box of a filed segment reaches. Lets a whole car body be cleared at once.
    std::vector<uint64_t> occupancy;        // occupancyWords words per row
    double occupancyCellSize = kOccupancyCell;
    double occupancyInverseCellSize = 1.0 / kOccupancyCell;
    int occupancyColumns = 0;
    int occupancyRows = 0;
    int occupancyWords = 0;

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
    // Whether any filed segment may reach into the box [minX, maxX] x [minY, maxY]. When not,
    // rays that stay inside the box can only hit the segments that every ray tests, so
    // AnyHitUnfiled answers for them exactly as AnyHit.
    bool BoxMayHit(float minX, float minY, float maxX, float maxY) const;
    bool AnyHitUnfiled(Vec2 origin, Vec2 direction, float maxLength) const;
    // Index of the centre-line point nearest to position: the smallest squared distance, the
    // lowest index among equals, exactly as the linear scan. 0 for an empty centre line.
    int NearestCentrePoint(Vec2 position) const;

private:
    void BuildSegmentGrid(const std::vector<Vec2>& rightEdge, const std::vector<Vec2>& leftEdge);
    void BuildPointGrid(const std::vector<Vec2>& centreLine);
    void BuildCandidates(double minX, double minY, double maxX, double maxY);
    void BuildDirectionBuckets();
    // What the grids do not cover (long or non-unit rays, non-finite input, a centre line the
    // grid cannot hold) is answered by scanning every segment or every point.
    bool CastRayLinear(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit) const;
    int NearestCentrePointLinear(Vec2 position) const;
    bool Traverse(Vec2 origin, Vec2 direction, float maxLength, float* distance, bool anyHit, bool cells) const;
};
