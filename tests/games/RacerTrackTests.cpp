// The racer's track: the Bezier path, its sampled polylines and the ray queries.

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/BezierPath.h"
#include "games/RacerSystem.h"
#include "support/RacerReference.h"

namespace
{
// These must equal the default track's anchors bit for bit, so each literal must round to exactly
// the float the track is built from.
const Vec2 kAnchors[] = {
    {0.0f, 50.0f},           {38.057484f, 42.71556f}, {13.676908f, 5.4509416f}, {51.536175f, -29.435083f},
    {0.0f, -50.0f},          {-93.161545f, -0.4955401f}, {-83.44896f, 20.515362f}, {-27.353815f, -4.856293f},
};

// Compares bytes instead of using ==, so 0.0 and -0.0 differ and identical NaNs match.
bool Same(Vec2 a, Vec2 b)
{
    return std::memcmp(&a, &b, sizeof(Vec2)) == 0;
}

// Returns false at the first NaN or infinite coordinate. An empty list counts as finite.
bool AllFinite(const std::vector<Vec2>& points)
{
    for (Vec2 p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

float Distance(Vec2 a, Vec2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The list must not be empty, since its first element seeds the path and the rest are appended in
// order.
BezierPath PathThrough(std::initializer_list<Vec2> anchors)
{
    BezierPath path(*anchors.begin());
    for (auto it = anchors.begin() + 1; it != anchors.end(); ++it)
        path.Append(*it);
    return path;
}
} // namespace

TEST(RacerTrack, DefaultTrackHasEightAnchorsAndClosedPolylines)
{
    RacerSystem racer;
    ASSERT_EQ(racer.path.SegmentCount(), 8);
    // Eight segments with three points each, plus a closing copy of anchor 0, give 8 * 3 + 1 = 25
    // points, with anchor j at index 3 * j.
    ASSERT_EQ(racer.path.points.size(), 25u);
    for (int j = 0; j < 8; ++j)
        EXPECT_TRUE(Same(racer.path.points[3 * j], kAnchors[j])) << "anchor " << j;
    EXPECT_TRUE(Same(racer.path.points.back(), racer.path.points.front()));

    // Each of the three polylines must be closed, finite, densely sampled and free of repeated or
    // widely spaced points.
    for (const std::vector<Vec2>* line : {&racer.centreLine, &racer.rightEdge, &racer.leftEdge})
    {
        ASSERT_GT(line->size(), 100u);
        EXPECT_TRUE(Same(line->back(), line->front()));
        EXPECT_TRUE(AllFinite(*line));
        for (size_t i = 0; i + 1 < line->size(); ++i)
        {
            const float gap = Distance((*line)[i], (*line)[i + 1]);
            ASSERT_GT(gap, 0.0f) << i; // the inner edge bunches up in tight bends
            ASSERT_LT(gap, 4.0f) << i; // the step follows an estimate of the local speed
        }
    }

    MinStdRandom rng(7);
    // ResetStartState places the car on anchor 0, (0, 50), at rest and not stuck.
    racer.ResetStartState(rng);
    EXPECT_EQ(racer.startPack.position.x, 0.0f);
    EXPECT_EQ(racer.startPack.position.y, 50.0f);
    EXPECT_EQ(racer.startPack.velocity.x, 0.0f);
    EXPECT_EQ(racer.startPack.stuckTime, 0.0f);
    // The track leaves the start heading right and slightly down towards anchor 1.
    EXPECT_GT(std::cos(racer.startPack.angle), 0.9f);

    // Edges lie trackRadius to the right and left of the direction of travel.
    const Vec2 start = racer.centreLine[0];
    // 8 is the default trackRadius. Because travel heads right, the right edge lies below the
    // start and the left edge above it.
    EXPECT_NEAR(Distance(racer.rightEdge[0], start), 8.0f, 1e-3f);
    EXPECT_NEAR(Distance(racer.leftEdge[0], start), 8.0f, 1e-3f);
    EXPECT_LT(racer.rightEdge[0].y, start.y);
    EXPECT_GT(racer.leftEdge[0].y, start.y);
}

TEST(RacerTrack, AppendingAnchorsEqualsOneApplicationOfTheControlRule)
{
    RacerSystem racer;
    BezierPath direct;
    // Each anchor is tripled to stand in for itself and its two controls, then the closing copy is
    // added, giving the same 25 points. One AutoSetControls pass must match the path built by
    // appending anchors one at a time.
    for (Vec2 anchor : kAnchors)
        direct.points.insert(direct.points.end(), {anchor, anchor, anchor});
    direct.points.push_back(kAnchors[0]);
    direct.AutoSetControls();
    ASSERT_EQ(direct.points.size(), racer.path.points.size());
    for (size_t i = 0; i < direct.points.size(); ++i)
        EXPECT_TRUE(Same(direct.points[i], racer.path.points[i])) << i;
}

TEST(RacerTrack, MovingAnAnchorReshapesOnlyTheFourSegmentsAroundIt)
{
    BezierPath path = PathThrough({kAnchors[0], kAnchors[1], kAnchors[2], kAnchors[3], kAnchors[4],
                                   kAnchors[5], kAnchors[6], kAnchors[7]});
    const std::vector<Vec2> before = path.points;
    // Index 9 is anchor 3, with anchors 2 and 4 at indices 6 and 12. The controls that must move
    // are 5, 7, 8, 10, 11 and 13. Anchors 2 and 4, and the controls at 4 and 14, must stay bitwise
    // the same.
    path.points[9] = Vec2{60.0f, -20.0f}; // anchor 3
    path.AutoSetControls();
    for (size_t i = 0; i < before.size(); ++i)
    {
        const bool inFourSegments = i >= 5 && i <= 13; // controls of anchors 2, 3, 4 and anchor 3
        EXPECT_EQ(Same(before[i], path.points[i]), !inFourSegments || i == 6 || i == 12) << i;
    }
}

TEST(RacerTrack, CurveEvaluation)
{
    // Three anchors make three segments. The whole-path parameter runs from 0 to 1 with one third
    // per segment and is clamped outside that range, so -0.5 gives the start and 2 gives the end.
    // Both equal anchor 0 because the closing segment returns there.
    const BezierPath path = PathThrough({{0, 0}, {30, 0}, {15, 20}});
    ASSERT_EQ(path.SegmentCount(), 3);
    EXPECT_TRUE(Same(path.PointAt(0.0f), Vec2{0, 0}));
    EXPECT_TRUE(Same(path.PointAt(-0.5f), Vec2{0, 0}));
    EXPECT_TRUE(Same(path.PointAt(1.0f), Vec2{0, 0}));  // the end of the closing segment
    EXPECT_TRUE(Same(path.PointAt(2.0f), Vec2{0, 0}));
    EXPECT_TRUE(Same(path.PointAt(1.0f / 3.0f), Vec2{30, 0}));

    // The tangent is the derivative by the segment parameter: compare with a difference quotient.
    const Vec2* p = &path.points[3];
    const Vec2 t = TangentAt(p[0], p[1], p[2], p[3], 0.4f);
    const Vec2 a = SegmentPoint(p[0], p[1], p[2], p[3], 0.399f);
    const Vec2 b = SegmentPoint(p[0], p[1], p[2], p[3], 0.401f);
    EXPECT_NEAR(t.x, (b.x - a.x) / 0.002f, 0.05f);
    EXPECT_NEAR(t.y, (b.y - a.y) / 0.002f, 0.05f);

    Vec2 point;
    Vec2 tangent;
    path.PointAndTangentAt(0.5f, point, tangent);
    // The combined call must give the same point bits as PointAt.
    EXPECT_TRUE(Same(point, path.PointAt(0.5f)));
}

TEST(RacerTrack, NearestAnchorTakesTheLowerIndexAndNeverTheClosingCopy)
{
    // Anchors sit at point indices 0, 3, 6 and 9, with the closing copy at 12. Ties go to the
    // lowest index. For example, (10, 5) is 5 from both (10, 0) and (10, 10) and gets 3, and (5,
    // 5) is equally far from all four and gets 0.
    const BezierPath path = PathThrough({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case
    {
        Vec2 position;
        int anchor;
    } cases[] = {
        {{0, 0}, 0},      // on anchor 0, which the closing copy duplicates
        {{-1, -1}, 0},
        {{5, 0}, 0},      // between anchors 0 and 1
        {{10, 5}, 3},     // between anchors 1 and 2
        {{5, 10}, 6},     // between anchors 2 and 3
        {{0, 5}, 0},      // between anchors 3 and 0
        {{5, 5}, 0},      // all four at the same distance
        {{9, 11}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path.NearestAnchor(c.position), c.anchor) << c.position.x << ", " << c.position.y;
}

TEST(RacerTrack, RemovingAnchorZeroKeepsTheOtherAnchorsInOrder)
{
    BezierPath path = PathThrough({kAnchors[0], kAnchors[1], kAnchors[2], kAnchors[3], kAnchors[4],
                                   kAnchors[5], kAnchors[6], kAnchors[7]});
    // After removing index 0, kAnchors[1] becomes both the first point and the closing copy, and
    // the others shift down by one anchor.
    path.RemoveAnchor(0);
    ASSERT_EQ(path.SegmentCount(), 7);
    for (int j = 0; j < 7; ++j)
        EXPECT_TRUE(Same(path.points[3 * j], kAnchors[j + 1])) << j;
    EXPECT_TRUE(Same(path.points.back(), kAnchors[1]));

    // The anchors are now kAnchors[1..7] at 0, 3, ..., 18, so index 9 is kAnchors[4]. After
    // removing it, kAnchors[5] moves into index 9.
    path.RemoveAnchor(9); // an inner anchor: old anchor 4 goes
    ASSERT_EQ(path.SegmentCount(), 6);
    EXPECT_TRUE(Same(path.points[9], kAnchors[5]));
}

TEST(RacerTrack, RemovalKeepsThreeAnchorsAndIgnoresInvalidIndices)
{
    // Three anchors give 10 points. The loop tries anchors 0, 3 and 6, the closing copy at 9, a
    // control point at 1 and a negative index, and the point count must stay unchanged after all
    // of them.
    BezierPath path = PathThrough({{0, 0}, {30, 0}, {15, 20}});
    const std::vector<Vec2> before = path.points;
    for (int index : {0, 3, 6, 9, 1, -3})
        path.RemoveAnchor(index);
    EXPECT_EQ(path.points.size(), before.size());
}

TEST(RacerTrack, SplittingReturnsTheNewAnchorAtTheClickedPosition)
{
    BezierPath path = PathThrough({kAnchors[0], kAnchors[1], kAnchors[2], kAnchors[3], kAnchors[4],
                                   kAnchors[5], kAnchors[6], kAnchors[7]});
    struct Case
    {
        float t;        // where on the curve the click lands (slightly off it)
        int expected;   // index of the new anchor
    } cases[] = {{0.07f, 3}, {0.3f, 9}, {0.97f, 24}};
    for (const Case& c : cases)
    {
        BezierPath copy = path;
        const Vec2 on = copy.PointAt(c.t);
        // The click is about 0.71 off the curve. The new anchor must sit exactly at the click, and
        // the reshaped curve must pass within 1e-3 of it.
        const Vec2 click{on.x + 0.5f, on.y - 0.5f};
        const int index = copy.InsertAnchor(click);
        EXPECT_EQ(index, c.expected) << c.t;
        ASSERT_EQ(copy.SegmentCount(), 9);
        EXPECT_TRUE(Same(copy.points[index], click));
        EXPECT_TRUE(Same(copy.points.back(), copy.points.front()));
        EXPECT_LT(copy.DistanceTo(click), 1e-3f);
    }
}

TEST(RacerTrack, DistanceToTheCurve)
{
    const BezierPath path = PathThrough({kAnchors[0], kAnchors[1], kAnchors[2], kAnchors[3], kAnchors[4],
                                         kAnchors[5], kAnchors[6], kAnchors[7]});
    for (float t : {0.01f, 0.2f, 0.45f, 0.77f})
    {
        Vec2 point;
        Vec2 tangent;
        path.PointAndTangentAt(t, point, tangent);
        const float length = std::hypot(tangent.x, tangent.y);
        // Moves 3 units along the left normal (-tangent.y, tangent.x). The distance from there
        // should be about 3, with the nearest point back near the sampled one.
        const Vec2 off{point.x - tangent.y / length * 3.0f, point.y + tangent.x / length * 3.0f};
        Vec2 nearest;
        EXPECT_NEAR(path.DistanceTo(point), 0.0f, 2e-3f) << t;
        EXPECT_NEAR(path.DistanceTo(off, &nearest), 3.0f, 2e-2f) << t;
        EXPECT_NEAR(Distance(nearest, point), 0.0f, 5e-2f) << t;
    }
}

TEST(RacerTrack, RayHitsPolylineRules)
{
    // An L of two segments meeting at (10, 0). On a miss the reported distance is maxLength. A hit
    // at exactly maxLength counts. Rays starting on the line and rays parallel to a segment do not
    // hit it. (10, -5) going up is collinear with the second segment yet hits the first at its
    // end, 5 away.
    const std::vector<Vec2> line{{0, 0}, {10, 0}, {10, 10}};
    struct Case
    {
        const char* what;
        Vec2 origin;
        Vec2 direction;
        float maxLength;
        bool hit;
        float distance;
    } cases[] = {
        {"straight hit", {5, -3}, {0, 1}, 13, true, 3},
        {"nearest of two segments", {15, 5}, {-1, 0}, 13, true, 5},
        {"hit exactly at the maximum", {5, -13}, {0, 1}, 13, true, 13},
        {"out of range reports the maximum", {5, -20}, {0, 1}, 13, false, 13},
        {"behind the origin", {5, 3}, {0, 1}, 13, false, 13},
        {"starts on the edge", {5, 0}, {0, 1}, 13, false, 13},
        {"starts on a vertex", {10, 0}, {-0.6f, -0.8f}, 13, false, 13},
        {"parallel along the edge", {-5, 0}, {1, 0}, 13, false, 13},
        {"parallel beside the edge", {-5, 1}, {1, 0}, 13, false, 13},
        {"through the end point", {10, -5}, {0, 1}, 13, true, 5},
    };
    for (const Case& c : cases)
    {
        float distance = -1.0f;
        EXPECT_EQ(RayHitsPolyline(line, c.origin, c.direction, c.maxLength, &distance), c.hit) << c.what;
        EXPECT_FLOAT_EQ(distance, c.distance) << c.what;
        EXPECT_EQ(RayHitsPolyline(line, c.origin, c.direction, c.maxLength), c.hit) << c.what;
    }
    float distance = -1.0f;
    // A single point has no segment, so the ray misses and the distance is still set to the
    // maximum.
    EXPECT_FALSE(RayHitsPolyline({{1, 1}}, {0, 0}, {1, 0}, 4, &distance));
    EXPECT_EQ(distance, 4.0f);
}

TEST(RacerTrack, RayCastTrackKeepsTheNearerEdgeAndCrossesTheSeam)
{
    RacerSystem racer;
    const Vec2 start = racer.centreLine[0];
    const float angle = racer.startPack.angle;
    const Vec2 ahead{std::cos(angle), std::sin(angle)};
    // left turns ahead anticlockwise and right turns it clockwise, matching the edge sides in the
    // default-track test.
    const Vec2 left{-ahead.y, ahead.x};
    const Vec2 right{ahead.y, -ahead.x};

    // The grid query and the linear scan must meet the same expectations.
    for (bool fast : {true, false})
    {
        auto cast = [&](Vec2 origin, Vec2 direction, float maxLength, float* distance) {
            return fast ? racer.RayCastTrack(origin, direction, maxLength, distance)
                        : RayCastTrackLinear(racer, origin, direction, maxLength, distance);
        };
        float distance = 0.0f;
        // Across the seam: the edges' first and last segments meet at the start line.
        EXPECT_TRUE(cast(start, right, 13.0f, &distance));
        EXPECT_NEAR(distance, 8.0f, 0.05f);
        EXPECT_TRUE(cast(start, left, 13.0f, &distance));
        EXPECT_NEAR(distance, 8.0f, 0.05f);
        // From near the left edge, the left one is nearer than the right one behind it.
        const Vec2 nearLeft{start.x + left.x * 6.0f, start.y + left.y * 6.0f};
        EXPECT_TRUE(cast(nearLeft, left, 13.0f, &distance));
        EXPECT_NEAR(distance, 2.0f, 0.05f);
        // No edge within range.
        EXPECT_FALSE(cast(start, ahead, 5.0f, &distance));
        EXPECT_EQ(distance, 5.0f);
        // A null distance pointer must be accepted on a miss and on a hit.
        EXPECT_FALSE(cast(start, ahead, 5.0f, nullptr));
        EXPECT_TRUE(cast(start, left, 13.0f, nullptr));
    }
}

TEST(RacerTrack, RadiusSetsTheRoadWidth)
{
    RacerSystem racer;
    for (float radius : {5.0f, 15.0f})
    {
        racer.trackRadius = radius;
        // Rebuild after each radius change, so the edges are measured against the new width and
        // the right edge must still close.
        racer.Rebuild();
        EXPECT_NEAR(Distance(racer.rightEdge[0], racer.centreLine[0]), radius, 1e-3f);
        EXPECT_NEAR(Distance(racer.leftEdge[0], racer.centreLine[0]), radius, 1e-3f);
        EXPECT_TRUE(Same(racer.rightEdge.back(), racer.rightEdge.front()));
    }
}

// The gridded crossing check gives the pairwise scan's answer, the same crossings in the same
// order with their segments, on random tracks of every size and spread: loops, figure eights, knots and
// tracks whose inner edge folds in tight bends.
TEST(RacerTrack, EdgeCrossingMatchesThePairwiseScan)
{
    // The fixed seed repeats the same 150 tracks, with 3 to 16 anchors, a spread of 10 to 120 and
    // any radius within the limits.
    std::mt19937 engine(20231);
    RacerSystem racer;
    int crossed = 0;
    constexpr int kTracks = 150;
    for (int track = 0; track < kTracks; ++track)
    {
        const int anchorCount = std::uniform_int_distribution<int>(3, 16)(engine);
        const float spread = std::uniform_real_distribution<float>(10.0f, 120.0f)(engine);
        std::uniform_real_distribution<float> coordinate(-spread, spread);
        std::vector<Vec2> anchors;
        for (int i = 0; i < anchorCount; ++i)
            anchors.push_back({coordinate(engine), coordinate(engine)});
        const float radius = std::uniform_real_distribution<float>(RacerSystem::kMinTrackRadius,
                                                                    RacerSystem::kMaxTrackRadius)(engine);
        // One racer is reused, so ReplaceTrack must leave no crossings from the previous track, or
        // the size check below fails.
        ASSERT_TRUE(racer.ReplaceTrack(anchors, radius));

        const std::vector<RacerSystem::EdgeCrossing> expected = EdgeCrossingsPairwise(racer);
        SCOPED_TRACE("track " + std::to_string(track));
        ASSERT_EQ(racer.edgesCross, !expected.empty());
        ASSERT_EQ(racer.crossings.size(), expected.size());
        if (expected.empty())
            continue;
        ++crossed;
        for (size_t c = 0; c < expected.size(); ++c)
        {
            // Crossings must come in the pairwise scan's order, each with the same point and the
            // same endpoints for both of its segments.
            EXPECT_TRUE(Same(racer.crossings[c].at, expected[c].at));
            for (int k = 0; k < 2; ++k)
                for (int end = 0; end < 2; ++end)
                    EXPECT_TRUE(Same(racer.crossings[c].segments[k][end], expected[c].segments[k][end]));
        }
    }
    // Both answers were met often enough to compare.
    EXPECT_GT(crossed, kTracks / 10);
    // Between 16 and 149 tracks must cross, so both outcomes are compared.
    EXPECT_LT(crossed, kTracks);
}
