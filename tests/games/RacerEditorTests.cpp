// The racer's track editor: picking, splitting, dragging and removing anchors, the radius, the
// lock while generations run, and tracks made degenerate by editing.

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "games/RacerSystem.h"

namespace
{
constexpr GameMouseButton kLeft = GameMouseButton::Left;
constexpr GameMouseButton kRight = GameMouseButton::Right;
constexpr KeyAction kPress = KeyAction::Press;
constexpr KeyAction kRelease = KeyAction::Release;

bool SamePoints(const std::vector<Vec2>& a, const std::vector<Vec2>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)) == 0;
}

bool AllFinite(const std::vector<Vec2>& points)
{
    for (Vec2 p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

class RacerEditor : public ::testing::Test
{
protected:
    RacerSystem racer;

    void SetUp() override { ASSERT_TRUE(racer.SetEditing(true)); }

    // Replaces the track by the closed path through anchors.
    void UseAnchors(std::initializer_list<Vec2> anchors)
    {
        racer.path = BezierPath(*anchors.begin());
        for (auto it = anchors.begin() + 1; it != anchors.end(); ++it)
            racer.path.Append(*it);
        racer.Rebuild();
    }

    // Drives a car with full throttle and a weave of steering; everything must stay finite.
    void ExpectDrivable()
    {
        EXPECT_TRUE(AllFinite(racer.centreLine));
        EXPECT_TRUE(AllFinite(racer.rightEdge));
        EXPECT_TRUE(AllFinite(racer.leftEdge));
        ASSERT_FALSE(racer.centreLine.empty());
        MinStdRandom rng(3);
        racer.ResetStartState(rng);
        EXPECT_TRUE(std::isfinite(racer.startPack.angle));
        RacerSystem::RacerDataPack pack;
        racer.CopyPack(pack, racer.GetStartPack());
        float fitness = 0.0f;
        bool running = true;
        float inputs[7];
        for (int step = 0; step < 300; ++step)
        {
            const float outputs[2] = {1.0f, step % 40 < 20 ? 0.3f : 0.7f};
            racer.Step(pack, outputs, fitness, running);
            racer.WriteInputs(pack, inputs);
            for (float input : inputs)
                ASSERT_TRUE(std::isfinite(input)) << step;
        }
        EXPECT_TRUE(std::isfinite(fitness));
        EXPECT_TRUE(std::isfinite(pack.position.x) && std::isfinite(pack.angle));
        const Vec2 probe{pack.position.x + 1.0f, pack.position.y};
        Vec2 nearest;
        EXPECT_TRUE(std::isfinite(racer.path.DistanceTo(probe, &nearest)));
        EXPECT_TRUE(std::isfinite(nearest.x) && std::isfinite(nearest.y));
    }
};
} // namespace

TEST_F(RacerEditor, APressFarFromEverythingChangesNothing)
{
    const std::vector<Vec2> points = racer.path.points;
    const std::vector<Vec2> edge = racer.rightEdge;
    EXPECT_TRUE(racer.EditMouseButton(kLeft, kPress, Vec2{300.0f, 300.0f}));
    EXPECT_EQ(racer.selectedPoint, -1);
    EXPECT_TRUE(racer.dragging);
    EXPECT_FALSE(racer.DragSelectedTo(Vec2{301.0f, 300.0f}));
    EXPECT_TRUE(racer.EditMouseButton(kRight, kPress, Vec2{300.0f, 300.0f}));
    EXPECT_TRUE(SamePoints(points, racer.path.points));
    EXPECT_TRUE(SamePoints(edge, racer.rightEdge));
}

TEST_F(RacerEditor, PickAtExactlyThreeAndAHalfButRemoveOnlyCloser)
{
    const Vec2 atLimit{0.0f, 53.5f}; // anchor 0 is at (0, 50): squared distance exactly 12.25
    EXPECT_TRUE(racer.EditMouseButton(kLeft, kPress, atLimit));
    EXPECT_EQ(racer.selectedPoint, 0);
    EXPECT_EQ(racer.path.SegmentCount(), 8);
    racer.EditMouseButton(kLeft, kRelease, atLimit);
    EXPECT_FALSE(racer.dragging);
    EXPECT_EQ(racer.selectedPoint, 0); // kept after the release

    racer.EditMouseButton(kRight, kPress, atLimit);
    EXPECT_EQ(racer.path.SegmentCount(), 8);
    EXPECT_EQ(racer.selectedPoint, 0);

    racer.EditMouseButton(kRight, kPress, Vec2{0.0f, 53.4f});
    EXPECT_EQ(racer.path.SegmentCount(), 7);
    EXPECT_EQ(racer.selectedPoint, -1);
}

TEST_F(RacerEditor, RemovalNeedsMoreThanThreeAnchors)
{
    UseAnchors({{0, 50}, {40, -20}, {-40, -20}, {0, -40}});
    racer.EditMouseButton(kRight, kPress, Vec2{40.5f, -20.0f});
    ASSERT_EQ(racer.path.SegmentCount(), 3);
    const std::vector<Vec2> points = racer.path.points;
    racer.EditMouseButton(kRight, kPress, Vec2{0.0f, 50.0f});
    EXPECT_TRUE(SamePoints(points, racer.path.points));
}

TEST_F(RacerEditor, ASplitAnchorFollowsTheCursorUntilRelease)
{
    const Vec2 onCurve = racer.path.PointAt(0.3f);
    const Vec2 click{onCurve.x + 1.0f, onCurve.y};
    racer.EditMouseButton(kLeft, kPress, click);
    const int selected = racer.selectedPoint;
    ASSERT_EQ(selected, 9);
    EXPECT_EQ(racer.path.SegmentCount(), 9);
    EXPECT_TRUE(racer.dragging);

    for (Vec2 cursor : {Vec2{click.x + 2.0f, click.y}, Vec2{click.x + 4.0f, click.y - 1.0f}})
    {
        ASSERT_TRUE(racer.DragSelectedTo(cursor));
        EXPECT_EQ(racer.path.points[selected].x, cursor.x);
        EXPECT_LT(racer.path.DistanceTo(cursor), 1e-3f); // the track passes through it
        // The polylines follow at once.
        const int nearest = racer.NearestCentreIndex(cursor);
        const Vec2 centre = racer.centreLine[nearest];
        EXPECT_LT(std::hypot(centre.x - cursor.x, centre.y - cursor.y), 2.0f);
    }
    racer.EditMouseButton(kLeft, kRelease, click);
    EXPECT_FALSE(racer.dragging);
}

TEST_F(RacerEditor, RightPressNearNoAnchorSelectsTheNearest)
{
    racer.EditMouseButton(kRight, kPress, Vec2{10.0f, 60.0f});
    EXPECT_EQ(racer.path.SegmentCount(), 8);
    EXPECT_EQ(racer.selectedPoint, 0);
}

TEST_F(RacerEditor, RadiusRebuildsAndMovesTheStartBack)
{
    racer.startPack.position = Vec2{5.0f, 5.0f};
    ASSERT_TRUE(racer.SetTrackRadius(12.0f));
    EXPECT_EQ(racer.trackRadius, 12.0f);
    EXPECT_EQ(racer.startPack.position.x, 0.0f);
    EXPECT_EQ(racer.startPack.position.y, 50.0f);
    const Vec2 start = racer.centreLine[0];
    EXPECT_NEAR(std::hypot(racer.leftEdge[0].x - start.x, racer.leftEdge[0].y - start.y), 12.0f, 1e-3f);

    ASSERT_TRUE(racer.SetTrackRadius(40.0f)); // typed past the slider's end
    EXPECT_EQ(racer.trackRadius, 15.0f);
    EXPECT_FALSE(racer.SetTrackRadius(NAN));
    EXPECT_EQ(racer.trackRadius, 15.0f);
}

TEST_F(RacerEditor, EverythingIsLockedWhileGenerationsRun)
{
    racer.EditMouseButton(kLeft, kPress, Vec2{0.0f, 50.0f});
    ASSERT_EQ(racer.selectedPoint, 0);
    const std::vector<Vec2> points = racer.path.points;
    const std::vector<Vec2> centre = racer.centreLine;

    racer.SetEvolving(true);
    EXPECT_FALSE(racer.editorEnabled);
    EXPECT_FALSE(racer.editing);
    EXPECT_FALSE(racer.SetEditing(true));
    EXPECT_FALSE(racer.SetTrackRadius(10.0f));
    EXPECT_FALSE(racer.EditMouseButton(kLeft, kPress, Vec2{10.0f, 45.0f}));
    EXPECT_FALSE(racer.EditMouseButton(kRight, kPress, Vec2{38.0f, 42.7f}));
    racer.editing = true; // even a stale flag from the GUI thread cannot edit
    EXPECT_FALSE(racer.DragSelectedTo(Vec2{3.0f, 48.0f}));
    EXPECT_FALSE(racer.editorEnabled);
    EXPECT_TRUE(SamePoints(points, racer.path.points));
    EXPECT_TRUE(SamePoints(centre, racer.centreLine));
    EXPECT_EQ(racer.trackRadius, 8.0f);

    racer.SetEvolving(false);
    EXPECT_TRUE(racer.editorEnabled);
    EXPECT_FALSE(racer.editing); // stays off until ticked again
    EXPECT_TRUE(racer.SetEditing(true));
    EXPECT_EQ(racer.selectedPoint, -1);
}

// The GUI thread keeps dragging an anchor and moving the radius while the run thread locks the
// editor, steps cars on the track and unlocks it again: during every run the track must stay
// exactly as it was when SetEvolving(true) returned. Run under the thread sanitizer this also
// shows that no worker reads a polyline while it is rebuilt.
TEST_F(RacerEditor, EditsAreHeldOffWhileGenerationsRun)
{
    std::atomic<bool> stop{false};
    std::atomic<int> edits{0};
    std::thread gui([&] {
        int frame = 0;
        while (!stop)
        {
            ++frame;
            if (!racer.editing && !racer.SetEditing(true))
                continue;
            if (racer.selectedPoint == -1)
                racer.EditMouseButton(kLeft, kPress, Vec2{0.0f, 50.0f});
            const float wobble = static_cast<float>(frame % 7);
            if (racer.DragSelectedTo(Vec2{wobble, 50.0f + wobble}))
                ++edits;
            if (racer.SetTrackRadius(6.0f + wobble))
                ++edits;
            // One edit per frame, as on the GUI thread; a busy loop would starve the run thread
            // of the lock it waits for.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int run = 0; run < 8; ++run)
    {
        racer.SetEvolving(true);
        const std::vector<Vec2> centre = racer.centreLine;
        const std::vector<Vec2> right = racer.rightEdge;
        const std::vector<Vec2> points = racer.path.points;
        MinStdRandom rng(1);
        racer.ResetStartState(rng);
        std::vector<std::thread> workers;
        for (int w = 0; w < 2; ++w)
        {
            workers.emplace_back([&] {
                RacerSystem::RacerDataPack pack;
                racer.CopyPack(pack, racer.GetStartPack());
                float fitness = 0.0f;
                bool running = true;
                float inputs[7];
                const float outputs[2] = {1.0f, 0.5f};
                for (int step = 0; step < 200; ++step)
                {
                    racer.Step(pack, outputs, fitness, running);
                    racer.WriteInputs(pack, inputs);
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        EXPECT_TRUE(SamePoints(centre, racer.centreLine)) << run;
        EXPECT_TRUE(SamePoints(right, racer.rightEdge)) << run;
        EXPECT_TRUE(SamePoints(points, racer.path.points)) << run;
        racer.SetEvolving(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    gui.join();
    EXPECT_GT(edits.load(), 0); // the GUI thread did get to edit between the runs
}

TEST_F(RacerEditor, AnAnchorDroppedOnItsNeighbourKeepsTheTrackDrivable)
{
    // Drag anchor 1 onto anchor 0: segment 0 shrinks to a point (zero derivative everywhere).
    racer.EditMouseButton(kLeft, kPress, Vec2{38.0f, 42.7f});
    ASSERT_EQ(racer.selectedPoint, 3);
    ASSERT_TRUE(racer.DragSelectedTo(Vec2{0.0f, 50.0f}));
    EXPECT_TRUE(AllFinite(racer.path.points));
    ExpectDrivable();

    // The nearest-point search on the collapsed segment meets a flat Newton function.
    Vec2 nearest;
    EXPECT_NEAR(racer.path.DistanceTo(Vec2{0.0f, 50.0f}, &nearest), 0.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(nearest.x) && std::isfinite(nearest.y));

    // Still editable: split elsewhere, and remove the doubled anchor.
    racer.EditMouseButton(kLeft, kRelease, Vec2{0.0f, 50.0f});
    const Vec2 onCurve = racer.path.PointAt(0.6f);
    racer.EditMouseButton(kLeft, kPress, onCurve);
    EXPECT_EQ(racer.path.SegmentCount(), 9);
    racer.EditMouseButton(kLeft, kRelease, onCurve);
    racer.EditMouseButton(kRight, kPress, Vec2{0.0f, 50.0f});
    EXPECT_EQ(racer.path.SegmentCount(), 8);
    ExpectDrivable();
}

// Anchors a hair apart (a drag that stops just short of the neighbour, or a file) once put
// hundreds of thousands of edge points round them, and the track took minutes to build. The
// tiny segment now gets no edge points of its own: the edges are about as long as with the
// anchors merged, and the track drives.
TEST_F(RacerEditor, AnchorsAHairApartAddNoEdgePoints)
{
    const Vec2 first{51.536175f, -29.435045f};
    UseAnchors({{0, 50}, {38.057484f, 42.71556f}, {13.676908f, 5.4509416f}, first});
    const size_t merged = racer.rightEdge.size() + racer.leftEdge.size();
    for (const float apart : {4e-5f, 1e-3f, 0.03f, 0.5f})
    {
        SCOPED_TRACE(apart);
        UseAnchors({{0, 50}, {38.057484f, 42.71556f}, {13.676908f, 5.4509416f}, first,
                    {first.x, first.y - apart}});
        EXPECT_LT(racer.rightEdge.size() + racer.leftEdge.size(), merged + 40);
        ExpectDrivable();
    }

    // The same from the editor: anchor 1 dragged to within a hundredth of anchor 0.
    racer.path = RacerSystem().path;
    racer.EditMouseButton(kLeft, kPress, Vec2{38.0f, 42.7f});
    ASSERT_EQ(racer.selectedPoint, 3);
    ASSERT_TRUE(racer.DragSelectedTo(Vec2{0.0f, 50.01f}));
    EXPECT_LT(racer.rightEdge.size() + racer.leftEdge.size(), RacerSystem().rightEdge.size() * 2);
    ExpectDrivable();
}

TEST_F(RacerEditor, TracksCollapsedFurtherStayFinite)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Vec2> anchors;
    } cases[] = {
        {"two of three anchors coincide", {{0, 0}, {0, 0}, {30, 20}}},
        {"all three anchors coincide", {{5, 5}, {5, 5}, {5, 5}}},
        {"a hairpin back onto itself", {{0, 0}, {40, 0}, {0, 0.001f}, {40, 0.002f}}},
        {"anchors far apart", {{0, 0}, {20000, 0}, {20000, 15000}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UseAnchors(c.anchors);
        EXPECT_TRUE(AllFinite(racer.path.points));
        EXPECT_TRUE(AllFinite(racer.centreLine));
        EXPECT_TRUE(AllFinite(racer.rightEdge));
        EXPECT_TRUE(AllFinite(racer.leftEdge));
        MinStdRandom rng(3);
        racer.ResetStartState(rng);
        EXPECT_TRUE(std::isfinite(racer.startPack.angle));
        RacerSystem::RacerDataPack pack;
        racer.CopyPack(pack, racer.GetStartPack());
        float fitness = 0.0f;
        bool running = true;
        float inputs[7];
        const float outputs[2] = {1.0f, 0.7f};
        for (int step = 0; step < 50; ++step)
        {
            racer.Step(pack, outputs, fitness, running);
            racer.WriteInputs(pack, inputs);
        }
        for (float input : inputs)
            EXPECT_TRUE(std::isfinite(input));
        EXPECT_TRUE(std::isfinite(fitness));
        EXPECT_TRUE(std::isfinite(racer.path.DistanceTo(Vec2{1.0f, 2.0f})));
    }
}

// A track whose edges cross is kept, with every place marked: a road that crosses itself (each
// edge over both edges of the other part of the road: four places), or the inner edge of two
// straights closer than the road is wide.
TEST_F(RacerEditor, EdgesThatCrossAreFoundWhereTheRoadOverlapsItself)
{
    EXPECT_FALSE(RacerSystem().edgesCross) << "the default track";
    EXPECT_TRUE(RacerSystem().crossings.empty()) << "the default track";
    struct Case
    {
        float gap;    // between the two long straights, world units
        float radius; // half the road's width
        bool figureEight; // the two straights' ends swapped: the road crosses itself
        size_t leastCrossings;
    } cases[] = {{120.0f, 8.0f, false, 0}, {24.0f, 8.0f, false, 0}, {10.0f, 8.0f, false, 1},
                 {100.0f, 8.0f, true, 4}, {100.0f, 15.0f, true, 4}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(racer.SetTrackRadius(c.radius));
        if (c.figureEight)
            UseAnchors({Vec2{0.0f, 0.0f}, Vec2{150.0f, 0.0f}, Vec2{0.0f, c.gap}, Vec2{150.0f, c.gap}});
        else
            UseAnchors({Vec2{0.0f, 0.0f}, Vec2{150.0f, 0.0f}, Vec2{150.0f, c.gap}, Vec2{0.0f, c.gap}});
        EXPECT_EQ(racer.edgesCross, c.leastCrossings > 0) << "gap " << c.gap << ", radius " << c.radius;
        EXPECT_EQ(racer.edgesCross, !racer.crossings.empty());
        EXPECT_GE(racer.crossings.size(), c.leastCrossings) << "gap " << c.gap << ", radius " << c.radius;
        EXPECT_LE(racer.crossings.size(), RacerSystem::kMaxCrossings);
        for (size_t k = 0; k < racer.crossings.size(); ++k)
        {
            const RacerSystem::EdgeCrossing& crossing = racer.crossings[k];
            // Each mark lies between the straights, on both segments it names, and apart from
            // the marks before it.
            EXPECT_GT(crossing.at.y, 0.0f);
            EXPECT_LT(crossing.at.y, c.gap);
            for (const auto& segment : crossing.segments)
            {
                const Vec2 along = segment[1] - segment[0];
                const Vec2 to = crossing.at - segment[0];
                EXPECT_NEAR(along.x * to.y - along.y * to.x, 0.0f,
                            1e-2f * (1.0f + std::abs(along.x) + std::abs(along.y)));
            }
            for (size_t before = 0; before < k; ++before)
            {
                const Vec2 apart = crossing.at - racer.crossings[before].at;
                EXPECT_GT(apart.x * apart.x + apart.y * apart.y, 0.0f);
            }
        }
    }
}

// The editor keeps to the limits a track file is read with, so that every track it makes can
// be saved and opened again: a drag stops at the extent, and no split makes a 101st anchor.
TEST_F(RacerEditor, EditsStayWithinTheTrackLimits)
{
    const float e = RacerSystem::kMaxTrackExtent;
    racer.EditMouseButton(kLeft, kPress, racer.path.points[0]);
    ASSERT_EQ(racer.selectedPoint, 0);
    ASSERT_TRUE(racer.DragSelectedTo({4.0f * e, -4.0f * e}));
    EXPECT_EQ(racer.path.points[0].x, e);
    EXPECT_EQ(racer.path.points[0].y, -e);
    racer.EditMouseButton(kLeft, kRelease, racer.path.points[0]);

    std::vector<Vec2> anchors;
    for (size_t i = 0; i < RacerSystem::kMaxTrackAnchors; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / RacerSystem::kMaxTrackAnchors;
        anchors.push_back({200.0f * std::cos(angle), 200.0f * std::sin(angle)});
    }
    ASSERT_TRUE(racer.ReplaceTrack(anchors, 8.0f));
    ASSERT_TRUE(racer.SetEditing(true));
    const Vec2 onCurve = racer.path.PointAt(0.305f);
    racer.EditMouseButton(kLeft, kPress, onCurve);
    EXPECT_EQ(racer.path.SegmentCount(), static_cast<int>(RacerSystem::kMaxTrackAnchors));
    racer.EditMouseButton(kLeft, kRelease, onCurve);

    anchors.push_back({0.0f, 0.0f});
    EXPECT_FALSE(racer.ReplaceTrack(anchors, 8.0f));
    anchors.resize(3);
    anchors[1].x = e * 1.001f;
    EXPECT_FALSE(racer.ReplaceTrack(anchors, 8.0f));
}
