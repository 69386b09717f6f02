#include "games/BezierPath.h"

#include <cmath>

namespace
{
constexpr int kCoarseSamples = 150;       // samples of the coarse nearest-point search
constexpr int kNewtonUpdates = 6;         // at most this many refinements of u
constexpr float kNewtonTolerance = 0.001f; // |F| at which the refinement stops
constexpr float kNewtonStartF = 10000.0f;  // "previous F" before the first update

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

float SquaredDistance(Vec2 a, Vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float Dot(Vec2 a, Vec2 b)
{
    return a.x * b.x + a.y * b.y;
}

// (from - to) / |from - to|, or zero when the two coincide: an anchor dropped onto its
// neighbour then contributes no direction instead of turning every control point into NaN.
Vec2 DirectionOrZero(Vec2 from, Vec2 to, float length)
{
    if (!(length > 0.0f))
        return Vec2{};
    return Vec2{(from.x - to.x) / length, (from.y - to.y) / length};
}

// The two control points beside anchor that carry a path from previous through anchor on to
// next without a corner: towards previous a quarter of the distance to it, towards next a
// quarter of the distance to that, along one line.
void SmoothControls(Vec2 previous, Vec2 anchor, Vec2 next, Vec2& towardsPrevious, Vec2& towardsNext)
{
    const float a = Length(previous.x - anchor.x, previous.y - anchor.y);
    const float b = Length(next.x - anchor.x, next.y - anchor.y);
    const Vec2 toPrevious = DirectionOrZero(previous, anchor, a);
    const Vec2 toNext = DirectionOrZero(next, anchor, b);
    // Not normalised: its length runs from 0 at a hairpin to 2 on a straight pass.
    const Vec2 d{toPrevious.x - toNext.x, toPrevious.y - toNext.y};
    const float before = a * 0.25f;
    const float after = b * 0.25f;
    towardsPrevious = Vec2{anchor.x + d.x * before, anchor.y + d.y * before};
    towardsNext = Vec2{anchor.x - d.x * after, anchor.y - d.y * after};
}
} // namespace

BezierPath::BezierPath(Vec2 start)
    : points{start, start, start, start}
{
}

int BezierPath::SegmentCount() const
{
    return (static_cast<int>(points.size()) - 1) / 3;
}

void LocateSegment(int count, float t, int& segment, float& u)
{
    if (t >= 1.0f)
    {
        segment = count - 1;
        u = 1.0f;
        return;
    }
    if (!(t >= 0.0f)) // also catches NaN, which would make the truncation below undefined
    {
        segment = 0;
        u = 0.0f;
        return;
    }
    const float scaled = static_cast<float>(count) * t;
    segment = static_cast<int>(scaled);
    if (segment > count - 1) // cannot happen for t < 1, kept so no index ever leaves the path
        segment = count - 1;
    u = scaled - static_cast<float>(segment);
}

Vec2 SegmentPoint(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float u)
{
    const float h = 1.0f - u;
    const float w0 = h * h * h;
    const float w1 = u * 3.0f * h * h;
    const float w2 = u * 3.0f * u * h;
    const float w3 = u * u * u;
    return Vec2{p0.x * w0 + p1.x * w1 + p2.x * w2 + p3.x * w3,
                p0.y * w0 + p1.y * w1 + p2.y * w2 + p3.y * w3};
}

Vec2 TangentAt(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float u)
{
    const float uu = u * u;
    const float ax = 9.0f * p1.x - 3.0f * p0.x - 9.0f * p2.x + 3.0f * p3.x;
    const float ay = 9.0f * p1.y - 3.0f * p0.y - 9.0f * p2.y + 3.0f * p3.y;
    const float bx = 6.0f * p0.x - 12.0f * p1.x + 6.0f * p2.x;
    const float by = 6.0f * p0.y - 12.0f * p1.y + 6.0f * p2.y;
    const float cx = 3.0f * p1.x - 3.0f * p0.x;
    const float cy = 3.0f * p1.y - 3.0f * p0.y;
    return Vec2{ax * uu + bx * u + cx, ay * uu + by * u + cy};
}

Vec2 BezierPath::PointAt(float t) const
{
    const int count = SegmentCount();
    if (count < 1)
        return points.empty() ? Vec2{} : points[0];
    int segment = 0;
    float u = 0.0f;
    LocateSegment(count, t, segment, u);
    const Vec2* p = &points[3 * segment];
    return SegmentPoint(p[0], p[1], p[2], p[3], u);
}

void BezierPath::PointAndTangentAt(float t, Vec2& point, Vec2& tangent) const
{
    const int count = SegmentCount();
    if (count < 1)
    {
        point = points.empty() ? Vec2{} : points[0];
        tangent = Vec2{};
        return;
    }
    int segment = 0;
    float u = 0.0f;
    LocateSegment(count, t, segment, u);
    const Vec2* p = &points[3 * segment];
    point = SegmentPoint(p[0], p[1], p[2], p[3], u);
    tangent = TangentAt(p[0], p[1], p[2], p[3], u);
}

void BezierPath::Append(Vec2 anchor)
{
    const auto at = points.end() - 3;
    points.insert(at, {anchor, anchor, anchor});
    AutoSetControls();
}

int BezierPath::InsertAnchor(Vec2 position)
{
    int start = 0;
    ClosestSegment(position, &start, nullptr);
    const auto at = points.begin() + (start + 3);
    points.insert(at, {position, position, position});
    AutoSetControls();
    return start + 3;
}

void BezierPath::RemoveAnchor(int index)
{
    const int count = SegmentCount();
    if (count <= 3 || index < 0 || index % 3 != 0 || index >= 3 * count)
        return; // a track keeps 3 anchors, and the closing copy is not an anchor of its own
    if (index > 0)
    {
        points.erase(points.begin() + (index - 1), points.begin() + (index + 2));
    }
    else
    {
        points.erase(points.begin(), points.begin() + 3);
        points.back() = points.front();
    }
    AutoSetControls();
}

void BezierPath::AutoSetControls()
{
    const int n = static_cast<int>(points.size());
    if (n - 3 < 4)
        return;
    const int count = (n - 1) / 3;

    for (int i = 0; i <= count - 2; ++i)
        SmoothControls(points[3 * i], points[3 * i + 3], points[3 * i + 6], points[3 * i + 2], points[3 * i + 4]);
    // The closing anchor: point 0, its copy at n - 1 after the last segment.
    SmoothControls(points[n - 4], points[0], points[3], points[n - 2], points[1]);
    points[n - 1] = points[0];
}

int BezierPath::NearestAnchor(Vec2 position) const
{
    const int count = SegmentCount();
    int best = 0;
    float bestDistance = points.empty() ? 0.0f : SquaredDistance(points[0], position);
    for (int index = 3; index <= 3 * (count - 1); index += 3)
    {
        const float distance = SquaredDistance(points[index], position);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

void BezierPath::ClosestSegment(Vec2 position, int* segmentStart, float* u) const
{
    const int count = SegmentCount();
    if (count < 1)
    {
        if (segmentStart)
            *segmentStart = 0;
        if (u)
            *u = 0.0f;
        return;
    }

    float bestT = 0.0f;
    float bestDistance = 0.0f;
    for (int i = 0; i < kCoarseSamples; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(kCoarseSamples);
        const float distance = SquaredDistance(PointAt(t), position);
        if (i == 0 || distance < bestDistance)
        {
            bestDistance = distance;
            bestT = t;
        }
    }

    int segment = 0;
    float local = 0.0f;
    LocateSegment(count, bestT, segment, local);
    if (segmentStart)
        *segmentStart = 3 * segment;
    if (!u)
        return;

    // Newton's method on F(u), the derivative of |point(u) - position|^2, with
    // point(u) - position = E + C u + Q u^2 + D u^3.
    const Vec2* p = &points[3 * segment];
    const Vec2 e{p[0].x - position.x, p[0].y - position.y};
    const Vec2 c{3.0f * (p[1].x - p[0].x), 3.0f * (p[1].y - p[0].y)};
    const Vec2 q{3.0f * (p[2].x - 2.0f * p[1].x + p[0].x), 3.0f * (p[2].y - 2.0f * p[1].y + p[0].y)};
    const Vec2 d{p[3].x - 3.0f * p[2].x + 3.0f * p[1].x - p[0].x,
                 p[3].y - 3.0f * p[2].y + 3.0f * p[1].y - p[0].y};
    const float a5 = 6.0f * Dot(d, d);
    const float a4 = 10.0f * Dot(q, d);
    const float a3 = 4.0f * (2.0f * Dot(c, d) + Dot(q, q));
    const float a2 = 6.0f * (Dot(d, e) + Dot(c, q));
    const float a1 = 2.0f * (2.0f * Dot(q, e) + Dot(c, c));
    const float a0 = 2.0f * Dot(c, e);

    float previousF = kNewtonStartF;
    for (int update = 0; update < kNewtonUpdates; ++update)
    {
        if (std::fabs(previousF) <= kNewtonTolerance)
            break;
        const float u2 = local * local;
        const float u3 = u2 * local;
        const float u4 = u3 * local;
        const float u5 = u4 * local;
        const float f = a5 * u5 + a4 * u4 + a3 * u3 + a2 * u2 + a1 * local + a0;
        const float slope = 5.0f * a5 * u4 + 4.0f * a4 * u3 + 3.0f * a3 * u2 + 2.0f * a2 * local + a1;
        const float next = (slope * local - f) / slope;
        // A flat F (a segment shrunk to a point, or an extremum of F) has no Newton step:
        // keep the last good parameter rather than let NaN or infinity into the result.
        if (slope == 0.0f || !std::isfinite(next))
            break;
        local = next;
        previousF = f;
    }
    *u = local;
}

float BezierPath::DistanceTo(Vec2 position, Vec2* nearest) const
{
    const int count = SegmentCount();
    if (count < 1)
    {
        const Vec2 only = points.empty() ? Vec2{} : points[0];
        if (nearest)
            *nearest = only;
        return std::sqrt(SquaredDistance(only, position));
    }
    int start = 0;
    float u = 0.0f;
    ClosestSegment(position, &start, &u);
    const Vec2* p = &points[start];
    const Vec2 point = SegmentPoint(p[0], p[1], p[2], p[3], u);
    if (nearest)
        *nearest = point;
    return std::sqrt(SquaredDistance(point, position));
}
