#include <algorithm>
#include <cmath>

#include "games/RacerSystem.h"

namespace
{
constexpr float kSampleSpacing = RacerSystem::kSampleSpacing;
constexpr float kMinEdgeSpeed = 50.0f;   // limits of the speed estimate that sets the step
constexpr float kMinCentreSpeed = 10.0f;
constexpr float kMaxSpeed = 1e6f;
// A segment whose control polygon is shorter than this (anchors dragged onto each other) gets no
// edge points: the edges cut straight across the corner it makes. The speed estimate of the
// offset curve grows as the road's half-width over the segment's size, so anchors a hair apart
// would put hundreds of thousands of edge points on a circle round them, and the crossing
// search would compare those pairwise for minutes. Anchors the editor splits off lie farther
// apart than this.
constexpr float kShortestSampledSegment = 1.0f;

// Appends p unless it is not a number: a segment shrunk to a point has no direction, and no
// polyline may carry NaN into the ray tests.
void AppendFinite(std::vector<Vec2>& polyline, Vec2 p)
{
    if (std::isfinite(p.x) && std::isfinite(p.y))
        polyline.push_back(p);
}

float ControlPolygonLength(const Vec2* p)
{
    float length = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float dx = p[i + 1].x - p[i].x;
        const float dy = p[i + 1].y - p[i].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

// The least global parameter that lies in segment + 1 (k segments); 1 or more past the last.
float StartOfSegmentAfter(int segment, float k)
{
    float t = static_cast<float>(segment + 1) / k;
    while (t < 1.0f && static_cast<int>(k * t) <= segment)
        t = std::nextafter(t, 2.0f);
    return t;
}

void CloseLoop(std::vector<Vec2>& polyline)
{
    if (!polyline.empty())
        polyline.push_back(polyline.front());
}

// Samples one edge, side -1 (right) or +1 (left) of the direction of travel.
void SampleEdge(const BezierPath& path, float radius, float side, std::vector<Vec2>& edge)
{
    const int count = path.SegmentCount();
    const float k = static_cast<float>(count);
    const float w = side * radius;
    float t = 0.0f;
    while (t < 1.0f)
    {
        int segment = static_cast<int>(k * t);
        if (segment > count - 1)
            segment = count - 1;
        const float u = k * t - static_cast<float>(segment);
        const Vec2* p = &path.points[3 * segment];
        if (ControlPolygonLength(p) < kShortestSampledSegment)
        {
            t = StartOfSegmentAfter(segment, k);
            continue;
        }
        const Vec2 p0 = p[0];
        const Vec2 p1 = p[1];
        const Vec2 p2 = p[2];
        const Vec2 p3 = p[3];

        const Vec2 d = TangentAt(p0, p1, p2, p3, u);
        const float length = std::sqrt(d.y * d.y + d.x * d.x);
        if (length > 0.0f)
        {
            const Vec2 centre = SegmentPoint(p0, p1, p2, p3, u);
            const float inverse = 1.0f / length;
            AppendFinite(edge, Vec2{centre.x + (-d.y) * inverse * w, centre.y + inverse * d.x * w});
        }

        // The step follows the speed of the offset curve itself, so both edges get points about
        // two units apart however tight the bend.
        const Vec2 c{3.0f * (p1.x - p0.x), 3.0f * (p1.y - p0.y)};
        const Vec2 h{6.0f * (p0.x - 2.0f * p1.x + p2.x), 6.0f * (p0.y - 2.0f * p1.y + p2.y)};
        const Vec2 a{3.0f * (p3.x - 3.0f * p2.x + 3.0f * p1.x - p0.x),
                     3.0f * (p3.y - 3.0f * p2.y + 3.0f * p1.y - p0.y)};
        const Vec2 v{(a.x * u + h.x) * u + c.x, (a.y * u + h.y) * u + c.y};
        const float q = (h.y * a.x - h.x * a.y) * u * u;
        const float r = 2.0f * (c.y * a.x - c.x * a.y) * u + (c.y * h.x - c.x * h.y);
        const double m = static_cast<double>(v.y) * v.y + static_cast<double>(v.x) * v.x;
        const double g = (1.0 / std::sqrt(m)) / m;
        const float x = static_cast<float>(d.x - (v.x * q + r) * g * w);
        const float y = static_cast<float>(d.y + (v.y * q + r) * g * w);
        float speed = std::sqrt(x * x + y * y);
        if (!(speed >= kMinEdgeSpeed)) // also when not a number
            speed = kMinEdgeSpeed;
        if (speed > kMaxSpeed)
            speed = kMaxSpeed;
        const float next = t + kSampleSpacing / (speed * k);
        if (!(next > t)) // a step below the float spacing near 1 would never end the loop
            break;
        t = next;
    }
}

void SampleCentre(const BezierPath& path, std::vector<Vec2>& centre)
{
    const float k = static_cast<float>(path.SegmentCount());
    float t = 0.0f;
    while (t < 1.0f)
    {
        Vec2 point;
        Vec2 d;
        path.PointAndTangentAt(t, point, d);
        AppendFinite(centre, point);
        float speed = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(speed >= kMinCentreSpeed))
            speed = kMinCentreSpeed;
        if (speed > kMaxSpeed)
            speed = kMaxSpeed;
        const float next = t + kSampleSpacing / (speed * k);
        if (!(next > t))
            break;
        t = next;
    }
}
} // namespace

void RacerSystem::Rebuild()
{
    centreLine.clear();
    rightEdge.clear();
    leftEdge.clear();
    if (path.SegmentCount() >= 1)
    {
        SampleEdge(path, trackRadius, -1.0f, rightEdge);
        SampleEdge(path, trackRadius, 1.0f, leftEdge);
        SampleCentre(path, centreLine);
        CloseLoop(centreLine);
        CloseLoop(rightEdge);
        CloseLoop(leftEdge);
    }
    grid.Build(rightEdge, leftEdge, centreLine);
    TrackStart(startPack.position, startPack.angle);
    FindEdgeCrossing();
    ++trackVersion;
}

void RacerSystem::TrackStart(Vec2& position, float& angle) const
{
    if (centreLine.empty())
        return;
    position = centreLine[0];
    // The heading towards the next point; points that coincide with the first (a segment
    // shrunk to a point) are passed over, and a track without any other point keeps the angle.
    for (size_t i = 1; i < centreLine.size(); ++i)
    {
        const float dx = centreLine[i].x - position.x;
        const float dy = centreLine[i].y - position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f)
        {
            const float inverse = 1.0f / length;
            angle = std::atan2(dy * inverse, dx * inverse);
            return;
        }
    }
}

bool RacerSystem::RayCastTrack(Vec2 origin, Vec2 direction, float maxLength, float* distance) const
{
    if (distance)
        return grid.CastRay(origin, direction, maxLength, distance);
    return grid.AnyHit(origin, direction, maxLength);
}

int RacerSystem::NearestCentreIndex(Vec2 position) const
{
    return grid.NearestCentrePoint(position);
}
