#pragma once

#include <vector>

#include "maths/Maths.h"

// A closed loop of cubic Bezier segments through editable anchors: the racer's track.
// With k segments `points` holds 3k + 1 points; point 3j is anchor j, points 3j + 1 and 3j + 2
// are the control points of segment j, and the last point is a copy of anchor 0 that closes the
// loop. Every control point is derived from the anchors (AutoSetControls) after each change, so
// the anchors alone define the curve. A track never has fewer than 3 segments; the editor
// refuses removals below that.
//
// All arithmetic is single precision in a fixed order: the sampled polylines, and so every
// episode's result, depend on the exact bits.
class BezierPath
{
public:
    std::vector<Vec2> points;  // anchors and control points, see above; last == first
    bool closed = true;        // the last segment closes the loop (always true for the track)
    bool autoControls = true;  // control points follow the anchors (always true for the track)

    BezierPath() = default;
    // The closed one-segment path whose four points all equal start.
    explicit BezierPath(Vec2 start);

    // (point count - 1) / 3.
    int SegmentCount() const;

    // Point at global parameter t: 0 at anchor 0, 1 at the end of the last segment.
    Vec2 PointAt(float t) const;
    // Point at global parameter t and the derivative of its segment by the segment's own parameter.
    void PointAndTangentAt(float t, Vec2& point, Vec2& tangent) const;

    // Adds an anchor after the last one, before the closing segment.
    void Append(Vec2 anchor);
    // Splits the segment nearest to position with a new anchor there; returns its index.
    int InsertAnchor(Vec2 position);
    // Removes anchor index (0 or a multiple of 3 below the closing copy) and its two control
    // points. The caller keeps at least 3 segments.
    void RemoveAnchor(int index);
    // Derives every control point from the anchors.
    void AutoSetControls();

    // Index of the anchor nearest to position; the earlier index wins ties and the closing copy
    // is never returned.
    int NearestAnchor(Vec2 position) const;
    // The segment nearest to position, as the index of its first point, and, when u is given,
    // the local parameter of the nearest point on it (refined by Newton's method, not clamped).
    void ClosestSegment(Vec2 position, int* segmentStart, float* u) const;
    // Distance from position to the curve; nearest receives the nearest curve point.
    float DistanceTo(Vec2 position, Vec2* nearest = nullptr) const;
};

// Segment (0 .. count - 1) and local parameter for a global parameter t of a path of count
// segments.
void LocateSegment(int count, float t, int& segment, float& u);
// Point of the cubic segment p0 .. p3 at local parameter u.
Vec2 SegmentPoint(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float u);
// Derivative of the cubic segment p0 .. p3 by its local parameter, at u.
Vec2 TangentAt(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float u);
