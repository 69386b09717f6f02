// The grid-accelerated track queries against the literal linear scans: the same bits on many
// random rays and car poses, on the default track and on edited ones.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "RandomRays.h"
#include "games/MinStdRandom.h"
#include "games/RacerSystem.h"
#include "support/RacerReference.h"

namespace
{
using Pack = RacerSystem::RacerDataPack;

// Tracks the comparisons run on: the default one, its narrowest and widest roads, an edited
// one with a tight hairpin, and one whose segments are long enough to leave the grid's cells.
enum class Track
{
    Default,
    Narrow,
    Wide,
    Hairpin,
    Huge,
};

// Default keeps the track the constructor builds. Every other case edits trackRadius or path and
// then calls Rebuild, so the fast and linear queries below both run on the edited track.
void Shape(RacerSystem& racer, Track track)
{
    switch (track)
    {
    case Track::Default:
        break;
    case Track::Narrow:
        racer.trackRadius = 5.0f;
        racer.Rebuild();
        break;
    case Track::Wide:
        racer.trackRadius = 15.0f;
        racer.Rebuild();
        break;
    case Track::Hairpin:
        // The anchors at y 40, 30 and 20 swing 50 units side to side only 10 units apart, while
        // the road radius of 12 is wider than that spacing.
        racer.path = BezierPath(Vec2{0.0f, 50.0f});
        for (Vec2 anchor : {Vec2{60.0f, 40.0f}, Vec2{10.0f, 30.0f}, Vec2{60.0f, 20.0f}, Vec2{0.0f, -50.0f},
                            Vec2{-70.0f, 0.0f}})
            racer.path.Append(anchor);
        racer.trackRadius = 12.0f;
        racer.Rebuild();
        break;
    case Track::Huge:
        // Anchors hundreds of units apart give segments far longer than on the default track. The
        // radius is left at the value the fixture's fresh racer starts with.
        racer.path = BezierPath(Vec2{0.0f, 0.0f});
        for (Vec2 anchor : {Vec2{400.0f, 30.0f}, Vec2{410.0f, 60.0f}, Vec2{0.0f, 400.0f}})
            racer.path.Append(anchor);
        racer.Rebuild();
        break;
    }
}

// Each test gets a new racer shaped by its Track parameter, and a generator with a fixed seed, so
// a failing ray comes back on every run.
class RacerFastPath : public ::testing::TestWithParam<Track>
{
protected:
    RacerSystem racer;
    MinStdRandom rng{20240613};

    void SetUp() override { Shape(racer, GetParam()); }

    // Picks a random centre-line sample and moves it by up to spread on each axis independently.
    // For example, a spread of 16 puts the point anywhere in a 32 by 32 square around the sample,
    // not within a disc.
    Vec2 PointNearTrack(float spread)
    {
        const std::vector<Vec2>& centre = racer.centreLine;
        const Vec2 base = centre[rng.UniformInt(0, static_cast<uint32_t>(centre.size() - 1))];
        return Vec2{base.x + Uniform(rng, -spread, spread), base.y + Uniform(rng, -spread, spread)};
    }

    // Both paths must agree on the hit flag and on the exact bits of the distance.
    void ExpectSameRay(Vec2 origin, Vec2 direction, float maxLength)
    {
        // The two sentinels differ, so the distance check fails unless both queries write a
        // distance, on a miss as well as on a hit.
        float fast = -1.0f;
        float linear = -2.0f;
        const bool fastHit = racer.RayCastTrack(origin, direction, maxLength, &fast);
        const bool linearHit = RayCastTrackLinear(racer, origin, direction, maxLength, &linear);
        ASSERT_EQ(fastHit, linearHit) << origin.x << ", " << origin.y << " -> " << direction.x << ", " << direction.y;
        ASSERT_TRUE(SameBits(fast, linear)) << fast << " vs " << linear;
        // The overload without a distance output is checked separately, since it may answer by
        // another route.
        ASSERT_EQ(racer.RayCastTrack(origin, direction, maxLength),
                  RayCastTrackLinear(racer, origin, direction, maxLength));
    }
};
} // namespace

TEST_P(RacerFastPath, RandomRaysMatchTheLinearScans)
{
    // Cycled by i % 5, so every fifth ray uses each length, from a 0.5 stub to 20.
    const float lengths[] = {13.0f, 6.0f, 3.0f, 0.5f, 20.0f};
    for (int i = 0; i < 4000; ++i)
    {
        // Every tenth origin may land up to 60 units from its sample, so some rays start well away
        // from both edges.
        const Vec2 origin = PointNearTrack(i % 10 == 0 ? 60.0f : 16.0f);
        const Vec2 direction = UnitAt(Uniform(rng, -3.1415927f, 3.1415927f));
        ExpectSameRay(origin, direction, lengths[i % 5]);
    }
}

TEST_P(RacerFastPath, RaysFromTheEdgesAndAlongThemMatch)
{
    // Walks both edges segment by segment. The i + 1 < size bound visits each consecutive pair
    // once and runs nothing on an edge with fewer than two points.
    for (const std::vector<Vec2>* edge : {&racer.rightEdge, &racer.leftEdge})
    {
        for (size_t i = 0; i + 1 < edge->size(); ++i)
        {
            const Vec2 a = (*edge)[i];
            const Vec2 b = (*edge)[i + 1];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            const Vec2 along{(b.x - a.x) / length, (b.y - a.y) / length};
            // From a vertex and from the middle of the segment, in a random direction.
            ExpectSameRay(a, UnitAt(Uniform(rng, -3.1415927f, 3.1415927f)), 13.0f);
            ExpectSameRay(Vec2{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, UnitAt(Uniform(rng, -3.1415927f, 3.1415927f)), 13.0f);
            // Along the edge and nearly along it, from behind: the badly conditioned hits.
            const float back = Uniform(rng, 0.0f, 12.0f);
            const Vec2 behind{a.x - along.x * back, a.y - along.y * back};
            ExpectSameRay(behind, along, 13.0f);
            // A tilt of at most 1e-5 radians makes rays that are almost but not exactly parallel
            // to the segment.
            const float tilt = Uniform(rng, -1e-5f, 1e-5f);
            const float angle = std::atan2(along.y, along.x) + tilt;
            ExpectSameRay(behind, UnitAt(angle), 13.0f);
            // Shifts the start 1e-4 towards (along.y, -along.x), the clockwise perpendicular, so
            // the ray runs just beside the edge line instead of on it.
            const Vec2 beside{behind.x + along.y * 1e-4f, behind.y - along.x * 1e-4f};
            ExpectSameRay(beside, UnitAt(angle), 13.0f);
        }
    }
}

TEST_P(RacerFastPath, GroupsOfShortRaysMatchTheLinearScans)
{
    // Bodies of every size around a point: most fit the near lists, some are too long or reach
    // too far from the point and must be answered ray by ray.
    int hits = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const Vec2 centre = PointNearTrack(i % 10 == 0 ? 40.0f : 12.0f);
        // Every seventh body is scaled by 1.6, giving 9.6 by 4.8 instead of 6 by 3.
        const float scale = i % 7 == 0 ? 1.6f : 1.0f;
        const float angle = Uniform(rng, -3.1415927f, 3.1415927f);
        const Vec2 along = UnitAt(angle);
        // across is along turned clockwise, so adding it moves to the body's right and subtracting
        // it moves to the left.
        const Vec2 across{along.y, -along.x};
        const float halfLength = 3.0f * scale;
        const float halfWidth = 1.5f * scale;
        // rearLeft is one corner. rearRight and frontLeft step the full width and full length from
        // it, so the four rays below trace the whole outline of the rectangle.
        const Vec2 rearLeft{centre.x - along.x * halfLength - across.x * halfWidth,
                            centre.y - along.y * halfLength - across.y * halfWidth};
        const Vec2 rearRight{rearLeft.x + across.x * 2.0f * halfWidth, rearLeft.y + across.y * 2.0f * halfWidth};
        const Vec2 frontLeft{rearLeft.x + along.x * 2.0f * halfLength, rearLeft.y + along.y * 2.0f * halfLength};
        const ColumnRay sides[4] = {{rearLeft, along, 2.0f * halfLength},
                                    {rearRight, along, 2.0f * halfLength},
                                    {rearLeft, across, 2.0f * halfWidth},
                                    {frontLeft, across, 2.0f * halfWidth}};
        // Every thirteenth query is asked about a point 3 units right of the body's centre, which
        // pushes the sides further from the point the grid is asked about.
        const Vec2 middle = i % 13 == 0 ? Vec2{centre.x + 3.0f, centre.y} : centre;
        bool linear = false;
        for (const ColumnRay& side : sides)
            linear = RayCastTrackLinear(racer, side.origin, side.direction, side.length) || linear;
        hits += linear;
        // One grouped query about the body must equal the OR of the four single-ray linear scans.
        ASSERT_EQ(racer.grid.AnyHitNear(middle, sides, 4), linear) << i;
    }
    // Requiring more than 100 hits keeps the sample from being almost all misses, which would
    // leave the true answer hardly tested.
    EXPECT_GT(hits, 100);
}

TEST_P(RacerFastPath, NearestCentrePointMatchesIncludingTies)
{
    const std::vector<Vec2>& centre = racer.centreLine;
    for (int i = 0; i < 4000; ++i)
    {
        Vec2 position = PointNearTrack(i % 10 == 0 ? 300.0f : 12.0f);
        if (i % 7 == 0) // exactly on a point, or halfway between two neighbours
        {
            const size_t k = rng.UniformInt(0, static_cast<uint32_t>(centre.size() - 2));
            // k never exceeds size - 2, so k + 1 is a valid index. Odd multiples of 7 land exactly
            // on a sample and even ones on a midpoint, for example i = 7 on a point and i = 14
            // halfway.
            position = i % 2 ? centre[k] : Vec2{(centre[k].x + centre[k + 1].x) * 0.5f, (centre[k].y + centre[k + 1].y) * 0.5f};
        }
        ASSERT_EQ(racer.NearestCentreIndex(position), NearestCentreIndexLinear(racer, position))
            << position.x << ", " << position.y;
    }
    EXPECT_EQ(racer.NearestCentreIndex(centre.back()), 0); // the start point beats its copy
    // A point far outside the track on both axes must still give the same index from both
    // searches.
    EXPECT_EQ(racer.NearestCentreIndex(Vec2{1e30f, -1e30f}), NearestCentreIndexLinear(racer, Vec2{1e30f, -1e30f}));
}

TEST_P(RacerFastPath, StepsAndInputsMatchBitForBit)
{
    for (int episode = 0; episode < 300; ++episode)
    {
        Pack fast;
        // Every fifth episode starts up to 30 units from the centre line, so some cars begin off
        // the road.
        fast.position = PointNearTrack(episode % 5 == 0 ? 30.0f : 8.0f);
        fast.angle = Uniform(rng, -3.1415927f, 3.1415927f);
        fast.velocity = Vec2{Uniform(rng, -25.0f, 25.0f), Uniform(rng, -25.0f, 25.0f)};
        fast.stuckTime = Uniform(rng, 0.0f, 0.9f);
        Pack reference;
        // The reference pack must start from exactly the fast pack's state, because every later
        // comparison is bitwise.
        racer.CopyPack(reference, fast);
        float fastFitness = Uniform(rng, -1.0f, 3.0f);
        float referenceFitness = fastFitness;
        bool fastRunning = true;
        bool referenceRunning = true;
        // Stepping continues for all 40 steps even after running turns false, so the stopped state
        // must also agree.
        for (int step = 0; step < 40; ++step)
        {
            const float outputs[2] = {rng.UniformFloat(), rng.UniformFloat()};
            racer.Step(fast, outputs, fastFitness, fastRunning);
            StepReference(racer, reference, outputs, referenceFitness, referenceRunning);
            // memcmp compares raw bytes, so +0 and -0, or two NaNs with different bits, count as a
            // mismatch.
            ASSERT_EQ(std::memcmp(&fast.position, &reference.position, sizeof(Vec2)), 0) << episode;
            ASSERT_TRUE(SameBits(fast.angle, reference.angle));
            ASSERT_TRUE(SameBits(fast.stuckTime, reference.stuckTime));
            ASSERT_TRUE(SameBits(fastFitness, referenceFitness)) << episode << "/" << step;
            ASSERT_EQ(fastRunning, referenceRunning) << episode << "/" << step;

            float fastInputs[7];
            float referenceInputs[7];
            racer.WriteInputs(fast, fastInputs);
            WriteInputsReference(racer, reference, referenceInputs);
            // All seven inputs are compared byte for byte after every step, not just at the end.
            ASSERT_EQ(std::memcmp(fastInputs, referenceInputs, sizeof(fastInputs)), 0) << episode << "/" << step;
        }
    }
}

// Every TEST_P above runs once on each of the five tracks.
INSTANTIATE_TEST_SUITE_P(Tracks, RacerFastPath,
                         ::testing::Values(Track::Default, Track::Narrow, Track::Wide, Track::Hairpin, Track::Huge));

// The longest tracks the limits allow, 100 anchors zig-zagging between the corners of the square
// at the widest road: their reach lists get cells sized from a sample of the segments, which
// must leave every ray's answer as the linear scan gives it.
TEST(RacerFastPathLimits, ZigZagTracksAtTheLimitsMatchTheLinearScans)
{
    const float e = RacerSystem::kMaxTrackExtent;
    // The first shape retraces the same diagonal back and forth. The second runs corner to corner
    // along both diagonals, so the track crosses itself. Anchor i takes corners[i % 4].
    const Vec2 shapes[2][4] = {{{-e, -e}, {e, e}, {-e, -e}, {e, e}}, {{-e, -e}, {e, e}, {-e, e}, {e, -e}}};
    for (const auto& corners : shapes)
    {
        std::vector<Vec2> anchors;
        for (size_t i = 0; i < RacerSystem::kMaxTrackAnchors; ++i)
            anchors.push_back(corners[i % 4]);
        RacerSystem racer;
        // ReplaceTrack must accept a track that sits at the anchor, extent and radius limits all
        // at once.
        ASSERT_TRUE(racer.ReplaceTrack(anchors, RacerSystem::kMaxTrackRadius));
        MinStdRandom rng{20261218};
        const float lengths[] = {13.0f, 6.0f, 3.0f, 0.5f, 20.0f};
        for (int i = 0; i < 1500; ++i)
        {
            // The same ray recipe as the fixture: a sample, an offset of 16 or, every tenth ray,
            // 60, a random direction and the cycled lengths.
            const Vec2 base = racer.centreLine[rng.UniformInt(0, static_cast<uint32_t>(racer.centreLine.size() - 1))];
            const float spread = i % 10 == 0 ? 60.0f : 16.0f;
            const Vec2 origin{base.x + Uniform(rng, -spread, spread), base.y + Uniform(rng, -spread, spread)};
            const Vec2 direction = UnitAt(Uniform(rng, -3.1415927f, 3.1415927f));
            const float maxLength = lengths[i % 5];
            float fast = -1.0f;
            float linear = -2.0f;
            ASSERT_EQ(racer.RayCastTrack(origin, direction, maxLength, &fast),
                      RayCastTrackLinear(racer, origin, direction, maxLength, &linear))
                << origin.x << ", " << origin.y;
            ASSERT_TRUE(SameBits(fast, linear)) << fast << " vs " << linear;
        }
    }
}
