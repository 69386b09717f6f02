// The batched ray-segment test against the scalar one, and the bounds that let the track's lists
// leave segments out: checked on rays built to be badly conditioned.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "RandomRays.h"
#include "games/MinStdRandom.h"
#include "games/SegmentBatch.h"
#include "games/TrackGrid.h"

namespace
{
// Segments around the origin of every kind the test must agree on: ordinary ones, degenerate
// ones, ones exactly along the ray's axis, and ones with values that are not numbers.
std::vector<EdgeSegment> MixedSegments(MinStdRandom& rng, int count)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<EdgeSegment> segments;
    for (int i = 0; i < count; ++i)
    {
        EdgeSegment s{Vec2{Uniform(rng, -15.0f, 15.0f), Uniform(rng, -15.0f, 15.0f)},
                      Vec2{Uniform(rng, -4.0f, 4.0f), Uniform(rng, -4.0f, 4.0f)}};
        switch (i % 11)
        {
        case 3: s.span = Vec2{}; break;                         // a point
        case 5: s.a.y = 0.0f; s.span.y = 0.0f; break;           // on the x axis
        case 7: s.span = Vec2{s.span.x, s.span.x * 1e-6f}; break; // nearly along x
        case 9: s.a.x = nan; break;
        case 10: s.span.y = infinity; break;
        default: break;
        }
        segments.push_back(s);
    }
    return segments;
}

SegmentColumns ColumnsOf(const std::vector<EdgeSegment>& segments)
{
    SegmentColumns columns;
    for (const EdgeSegment& s : segments)
        columns.Append(s);
    columns.Finish();
    return columns;
}
} // namespace

TEST(SegmentBatch, NearestHitEqualsTheScalarTestOnEveryKindOfSegment)
{
    MinStdRandom rng(77u);
    const std::vector<EdgeSegment> segments = MixedSegments(rng, 203); // not a whole number of groups
    const SegmentColumns columns = ColumnsOf(segments);
    // Whole runs, and runs that end on group boundaries so that nothing but padding follows.
    const ColumnRange whole[] = {{0, 203}};
    const ColumnRange split[] = {{0, 64}, {64, 64}, {96, 203}, {200, 203}};
    for (int i = 0; i < 3000; ++i)
    {
        const Vec2 origin = i % 4 == 0 ? Vec2{} : Vec2{Uniform(rng, -10.0f, 10.0f), Uniform(rng, -10.0f, 10.0f)};
        const Vec2 direction = i % 5 == 0 ? Vec2{1.0f, 0.0f} : UnitAt(Uniform(rng, -3.1415927f, 3.1415927f));
        const float length = i % 3 == 0 ? 13.0f : Uniform(rng, 0.5f, 30.0f);
        for (const auto& runs : {std::vector<ColumnRange>(std::begin(whole), std::end(whole)),
                                 std::vector<ColumnRange>(std::begin(split), std::end(split))})
        {
            float scalar = length;
            bool scalarHit = false;
            for (const ColumnRange& run : runs)
                for (uint32_t k = run.first; k < run.last; ++k)
                    scalarHit = HitSegment(origin, direction, segments[k], scalar) || scalarHit;
            float batch = length;
            float portable = length;
            const int count = static_cast<int>(runs.size());
            ASSERT_EQ(NearestHitInColumns(columns, runs.data(), count, origin, direction, batch), scalarHit) << i;
            ASSERT_EQ(NearestHitInColumnsPortable(columns, runs.data(), count, origin, direction, portable), scalarHit);
            ASSERT_TRUE(SameBits(batch, scalar)) << batch << " vs " << scalar << " at " << i;
            ASSERT_TRUE(SameBits(portable, scalar));
        }
    }
}

TEST(SegmentBatch, AnyHitEqualsTheScalarTestForGroupsOfRays)
{
    MinStdRandom rng(78u);
    const std::vector<EdgeSegment> segments = MixedSegments(rng, 45);
    const SegmentColumns columns = ColumnsOf(segments);
    int hits = 0;
    for (int i = 0; i < 3000; ++i)
    {
        ColumnRay rays[4];
        const int count = 1 + i % 4;
        for (int r = 0; r < count; ++r)
            rays[r] = ColumnRay{Vec2{Uniform(rng, -12.0f, 12.0f), Uniform(rng, -12.0f, 12.0f)},
                                UnitAt(Uniform(rng, -3.1415927f, 3.1415927f)), Uniform(rng, 0.0f, 3.0f)};
        bool scalar = false;
        for (const EdgeSegment& s : segments)
        {
            for (int r = 0; r < count; ++r)
            {
                float best = rays[r].length;
                scalar = HitSegment(rays[r].origin, rays[r].direction, s, best) || scalar;
            }
        }
        hits += scalar;
        ASSERT_EQ(AnyHitInColumns(columns, ColumnRange{0, 45}, rays, count), scalar) << i;
        ASSERT_EQ(AnyHitInColumnsPortable(columns, ColumnRange{0, 45}, rays, count), scalar) << i;
    }
    // Both answers must have come up often enough for the comparison to mean something.
    EXPECT_GT(hits, 300);
    EXPECT_LT(hits, 2700);
}

// Whenever the float test accepts a segment, the true crossing of the two lines lies between
// -behind and ahead along the ray, and no further than the lateral bound beyond the segment's
// ends: the facts the track's lists rest on. The rays are built to cross segments at grazing
// angles, where the float test is least accurate, and the test makes sure that some accepted
// crossings do lie beyond the ray's end or the segment's, so that the bounds are exercised.
TEST(SegmentBatch, AcceptedCrossingsLieWithinTheReachBounds)
{
    MinStdRandom rng(79u);
    struct Case
    {
        float longest;
        float ray;
    };
    for (const Case& c : {Case{2.0f, 13.0f}, Case{4.0f, 13.0f}, Case{8.0f, 13.0f}, Case{8.0f, 6.0f}})
    {
        const TrackGrid::ReachBounds bounds = TrackGrid::BoundsFor(c.longest, c.ray);
        int accepted = 0;
        long double farthest = 0.0L;  // along the ray, beyond its end
        long double overhang = 0.0L;  // beyond the segment's ends
        for (int i = 0; i < 200000; ++i)
        {
            const float along = Uniform(rng, -3.1415927f, 3.1415927f);
            const float length = Uniform(rng, 0.05f, c.longest);
            const EdgeSegment s{Vec2{Uniform(rng, -200.0f, 200.0f), Uniform(rng, -200.0f, 200.0f)},
                                Vec2{std::cos(along) * length, std::sin(along) * length}};
            // A ray at a grazing angle, often one that leaves the cross product just above the
            // test's threshold, aimed at a point near the segment from up to the ray's length away.
            const float grazing = i % 2 ? Uniform(rng, 1.0e-5f, 1.3e-5f) / length
                                        : std::ldexp(1.0f, -static_cast<int>(rng.UniformInt(4, 16)));
            const float tilt = rng.UniformInt(0, 1) ? grazing : -grazing;
            const Vec2 direction = UnitAt(along + (i % 4 < 2 ? 3.1415927f : 0.0f) + tilt);
            const float v = Uniform(rng, -0.2f, 1.2f);
            const float back = Uniform(rng, 0.0f, c.ray * 1.1f);
            const Vec2 origin{s.a.x + s.span.x * v - direction.x * back, s.a.y + s.span.y * v - direction.y * back};
            float best = c.ray;
            if (!HitSegment(origin, direction, s, best))
                continue;
            ++accepted;
            // The exact crossing, from the float inputs, in long double.
            const long double wx = static_cast<long double>(origin.x) - s.a.x;
            const long double wy = static_cast<long double>(origin.y) - s.a.y;
            const long double cross = static_cast<long double>(direction.x) * s.span.y -
                                      static_cast<long double>(direction.y) * s.span.x;
            const long double t = (s.span.x * wy - s.span.y * wx) / cross;
            const long double u = (direction.x * wy - direction.y * wx) / cross;
            const long double norm = std::sqrt(static_cast<long double>(direction.x) * direction.x +
                                               static_cast<long double>(direction.y) * direction.y);
            const long double beyond = (u < 0.0L ? -u : u > 1.0L ? u - 1.0L : 0.0L) * length;
            ASSERT_GE(t * norm, -bounds.behind) << "tilt " << tilt << ", accepted at " << best;
            ASSERT_LE(t * norm, bounds.ahead) << "tilt " << tilt << ", accepted at " << best;
            ASSERT_LE(beyond, bounds.lateral) << "tilt " << tilt << ", accepted at " << best;
            farthest = std::fmax(farthest, t * norm - c.ray);
            overhang = std::fmax(overhang, beyond);
        }
        EXPECT_GT(accepted, 10000) << c.longest;
        EXPECT_GT(farthest, 0.0L) << "no accepted crossing beyond the ray's end";
        EXPECT_GT(overhang, 0.0L) << "no accepted crossing beyond a segment's end";
    }
}
