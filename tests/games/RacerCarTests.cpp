// The racer's car: start state, physics, end of an episode, lap progress, inputs and controls.

#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "games/RacerSystem.h"

namespace
{
using Pack = RacerSystem::RacerDataPack;

// Each test gets a fresh RacerSystem and an engine seeded with 1, and SetUp resets the start state
// before the test body runs, so every helper below reads the same start pack in every test.
class RacerCar : public ::testing::Test
{
protected:
    RacerSystem racer;
    MinStdRandom rng{1};

    void SetUp() override { racer.ResetStartState(rng); }

    // Copies through CopyPack instead of handing out the start pack itself, so a test can change
    // its pack freely while GetStartPack stays as it was.
    Pack Start() const
    {
        Pack pack;
        racer.CopyPack(pack, racer.GetStartPack());
        return pack;
    }

    // The start pack moving along its heading at speed.
    Pack Moving(float speed) const
    {
        Pack pack = Start();
        // A negative speed gives a car rolling backwards along its heading, which the steering
        // test relies on.
        pack.velocity = Vec2{std::cos(pack.angle) * speed, std::sin(pack.angle) * speed};
        return pack;
    }

    // A car at rest on centre-line point index, heading along the track.
    Pack AtCentrePoint(size_t index) const
    {
        Pack pack;
        pack.position = racer.centreLine[index];
        // Reads the following point, so index must be below the last one; the lap test maps the
        // closing copy to point 0 before calling.
        const Vec2 next = racer.centreLine[index + 1];
        pack.angle = std::atan2(next.y - pack.position.y, next.x - pack.position.x);
        return pack;
    }
};
} // namespace

TEST_F(RacerCar, StartsAtRestAtTheStartOfTheTrack)
{
    const Pack& start = static_cast<const Pack&>(racer.GetStartPack());
    EXPECT_EQ(start.position.x, 0.0f);
    EXPECT_EQ(start.position.y, 50.0f);
    EXPECT_EQ(start.velocity.x, 0.0f);
    EXPECT_EQ(start.velocity.y, 0.0f);
    EXPECT_EQ(start.stuckTime, 0.0f);

    std::unique_ptr<GameSystem::DataPack> created(racer.CreatePack());
    const Pack& fresh = static_cast<const Pack&>(*created);
    EXPECT_EQ(fresh.position.x, 0.0f);
    EXPECT_EQ(fresh.angle, 0.0f);
    EXPECT_EQ(fresh.stuckTime, 0.0f);

    Pack copy;
    Pack source = Moving(12.0f);
    source.stuckTime = 0.5f;
    racer.CopyPack(copy, source);
    // memcmp compares the bits of both coordinates at once, so the copy must match exactly, not
    // just compare equal.
    EXPECT_EQ(std::memcmp(&copy.position, &source.position, sizeof(Vec2)), 0);
    EXPECT_EQ(copy.angle, source.angle);
    EXPECT_EQ(copy.velocity.x, source.velocity.x);
    EXPECT_EQ(copy.stuckTime, 0.5f);

    // The tests below read inputs 0 to 4 as sensor distances (0 ahead, 3 to the left, 4 to the
    // right), 5 as forward speed and 6 as sideways speed.
    EXPECT_EQ(racer.GetInputCount(), 7);
    EXPECT_EQ(racer.GetOutputCount(), 2);
    EXPECT_EQ(racer.GetDefaultHiddenNodes(), 10);
    EXPECT_EQ(racer.GetTimeScale(), 1.0f);
    EXPECT_EQ(racer.manualControls, (std::vector<float>{0.0f, 0.0f}));
}

// The stuck timer grows by 0.02 a step while the car stands still (see the next test), so fifty
// steps stay below 1 and the fifty-first ends the run with fitness still 0.
TEST_F(RacerCar, NeverThrottlingEndsOnTheFiftyFirstStep)
{
    Pack pack = Start();
    const float outputs[2] = {0.5f, 0.5f}; // 0.5 is not above the threshold
    float fitness = 0.0f;
    bool running = true;
    for (int step = 1; step <= 50; ++step)
    {
        racer.Step(pack, outputs, fitness, running);
        ASSERT_TRUE(running) << step;
    }
    EXPECT_LT(pack.stuckTime, 1.0f);
    racer.Step(pack, outputs, fitness, running);
    EXPECT_FALSE(running);
    EXPECT_EQ(fitness, 0.0f);
}

TEST_F(RacerCar, AcceleratingFromRestLeavesTheStuckStateOnTheThirdStep)
{
    Pack pack = Start();
    // A throttle of 0.9 counts as full: the car gains 0.36 a step, so after three steps its speed
    // is 3 x 0.36 = 1.08. The stuck timer is still running at 0.72 and drops to zero at 1.08.
    const float outputs[2] = {0.9f, 0.5f};
    float fitness = 0.0f;
    bool running = true;
    const float expectedStuck[] = {0.02f, 0.04f, 0.0f};
    for (float stuck : expectedStuck)
    {
        racer.Step(pack, outputs, fitness, running);
        EXPECT_FLOAT_EQ(pack.stuckTime, stuck);
    }
    EXPECT_NEAR(std::hypot(pack.velocity.x, pack.velocity.y), 1.08f, 1e-5f);
    EXPECT_TRUE(running);
}

// Each case starts at speed 40 with the throttle off, so only steering changes the heading;
// outputs above 0.5 turn right (negative angle) and outputs below 0.5 turn left.
TEST_F(RacerCar, SteeringTurnsWithAReversedDeadBand)
{
    struct Case
    {
        float output;
        float turn; // change of heading in one step at full speed factor
    } cases[] = {
        {0.5f, 0.0f},
        {0.55f, 0.014f},   // inside the dead band: a slight turn to the left
        {0.45f, -0.014f},  // and to the right
        {1.0f, -0.112f},   // full right
        {0.0f, 0.112f},    // full left
        {0.75f, -0.042f},
    };
    for (const Case& c : cases)
    {
        Pack pack = Moving(40.0f);
        const float before = pack.angle;
        const float outputs[2] = {0.0f, c.output};
        float fitness = 0.0f;
        bool running = true;
        racer.Step(pack, outputs, fitness, running);
        EXPECT_NEAR(pack.angle - before, c.turn, 1e-5f) << c.output;
    }

    // At rest and rolling backwards the car cannot turn.
    for (float speed : {0.0f, -10.0f})
    {
        Pack pack = Moving(speed);
        const float before = pack.angle;
        const float outputs[2] = {1.0f, 1.0f};
        float fitness = 0.0f;
        bool running = true;
        racer.Step(pack, outputs, fitness, running);
        EXPECT_EQ(pack.angle, before) << speed;
    }
}

// With the throttle on, 20 becomes 20.36, showing the same 0.36 gain as from rest and no cap. With
// it off, drag leaves 94 %: for example, 20.36 x 0.94 is about 19.14.
TEST_F(RacerCar, ThrottleHasNoSpeedLimitAndDragTakesSixPercent)
{
    Pack pack = Moving(20.0f);
    float fitness = 0.0f;
    bool running = true;
    const float on[2] = {1.0f, 0.5f};
    racer.Step(pack, on, fitness, running);
    EXPECT_NEAR(std::hypot(pack.velocity.x, pack.velocity.y), 20.36f, 1e-4f);

    const float off[2] = {0.0f, 0.5f};
    const float speed = std::hypot(pack.velocity.x, pack.velocity.y);
    racer.Step(pack, off, fitness, running);
    EXPECT_NEAR(std::hypot(pack.velocity.x, pack.velocity.y), speed * 0.94f, 1e-4f);
}

TEST_F(RacerCar, GripRemovesSidewaysSpeed)
{
    Pack pack = Start();
    // Points to the car's right: the heading rotated by minus 90 degrees, so all of the velocity
    // is sideways and input 5 starts at 0.
    const Vec2 right{std::sin(pack.angle), -std::cos(pack.angle)};
    pack.velocity = Vec2{right.x * 10.0f, right.y * 10.0f};
    float inputs[7];
    racer.WriteInputs(pack, inputs);
    EXPECT_NEAR(inputs[5], 0.0f, 1e-5f);
    EXPECT_NEAR(inputs[6], 10.0f, 1e-5f);

    const float outputs[2] = {1.0f, 0.5f};
    float fitness = 0.0f;
    bool running = true;
    racer.Step(pack, outputs, fitness, running);
    racer.WriteInputs(pack, inputs);
    EXPECT_NEAR(inputs[6], 8.0f, 1e-4f); // no drag with the throttle on; grip takes 20 % a step
    EXPECT_NEAR(inputs[5], 0.36f, 1e-5f);
}

// At the start both side sensors read the road's half-width of 8, and none of the five sensors
// reads more than 13.
TEST_F(RacerCar, SensorsSeeBothEdgesAtTheStart)
{
    Pack pack = Start();
    float inputs[7];
    racer.WriteInputs(pack, inputs);
    EXPECT_NEAR(inputs[3], 8.0f, 0.05f); // 90 degrees left
    EXPECT_NEAR(inputs[4], 8.0f, 0.05f); // 90 degrees right
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GT(inputs[i], 0.0f) << i;
        EXPECT_LE(inputs[i], 13.0f) << i;
    }
    EXPECT_EQ(inputs[5], 0.0f);
    EXPECT_EQ(inputs[6], 0.0f);

    // Parked across the road next to the right edge, the front sensor sees it close by.
    pack.angle -= 1.5707964f;
    racer.WriteInputs(pack, inputs);
    EXPECT_NEAR(inputs[0], 6.0f, 0.1f);
}

// Placed 6 to the right of the start and moving 30 per second towards the edge, the car is moved
// by the step before the edge test ends the run.
TEST_F(RacerCar, TouchingAnEdgeEndsTheEpisodeAfterMoving)
{
    Pack pack = Start();
    // Right side of the body 0.5 inside the road edge, sliding towards it at 30 per second.
    const Vec2 right{std::sin(pack.angle), -std::cos(pack.angle)};
    pack.position = Vec2{pack.position.x + right.x * 6.0f, pack.position.y + right.y * 6.0f};
    pack.velocity = Vec2{right.x * 30.0f, right.y * 30.0f};
    const float outputs[2] = {0.0f, 0.5f};
    float fitness = 0.0f;
    bool running = true;
    const Vec2 before = pack.position;
    racer.Step(pack, outputs, fitness, running);
    EXPECT_FALSE(running);
    EXPECT_NE(pack.position.x, before.x); // the step still moves the car
}

// Fitness is laps plus index / count, where count includes the closing copy of point 0. Going
// forwards from 0.995 to point 2 gives 1 + 2 / count. Going backwards over the line from 0.01 to
// point last - 3 gives (last - 3) / count - 1.
TEST_F(RacerCar, LapProgressCountsCrossingsOfTheStartLine)
{
    const size_t last = racer.centreLine.size() - 1; // the closing copy of point 0
    const float count = static_cast<float>(racer.centreLine.size());
    struct Case
    {
        const char* what;
        size_t point;
        float fitnessIn;
        float fitnessOut;
    } cases[] = {
        {"at the start", 0, 0.0f, 0.0f},
        {"on the closing copy: the start point wins", last, 0.0f, 0.0f},
        {"mid lap", 100, 0.3f, 100.0f / count},
        {"forwards over the line", 2, 0.995f, 1.0f + 2.0f / count},
        {"forwards over the line, second lap", 1, 1.99f, 2.0f + 1.0f / count},
        {"backwards over the line", last - 3, 0.01f, (last - 3) / count - 1.0f},
        {"backwards again on lap two", last - 2, 2.0f, (last - 2) / count + 1.0f},
    };
    for (const Case& c : cases)
    {
        // The heading for the closing copy is taken from point 0, because AtCentrePoint cannot
        // look one point past the last; the position is then set to the requested point.
        Pack pack = AtCentrePoint(c.point == last ? 0 : c.point);
        pack.position = racer.centreLine[c.point];
        float fitness = c.fitnessIn;
        bool running = true;
        const float outputs[2] = {0.0f, 0.5f};
        racer.Step(pack, outputs, fitness, running);
        EXPECT_FLOAT_EQ(fitness, c.fitnessOut) << c.what;
    }
}

TEST_F(RacerCar, DrivingALapByHandGainsAWholeLap)
{
    // A simple controller: steer towards the centre-line point a few ahead.
    Pack pack = Start();
    float fitness = 0.0f;
    bool running = true;
    int steps = 0;
    // The loop stops after one full lap plus 5 %, after a crash, or after 5000 steps, so a car
    // that gets nowhere cannot make the test hang.
    while (running && fitness < 1.05f && steps < 5000)
    {
        const int here = racer.NearestCentreIndex(pack.position);
        // Taking the index modulo size - 1 skips the closing copy and wraps the target round to
        // the start of the lap.
        const Vec2 target = racer.centreLine[(here + 4) % (racer.centreLine.size() - 1)];
        const float wanted = std::atan2(target.y - pack.position.y, target.x - pack.position.x);
        float error = wanted - pack.angle;
        // atan2 of sin and cos wraps the error into minus pi to pi, so a heading near the seam
        // does not steer the long way round.
        error = std::atan2(std::sin(error), std::cos(error));
        const float speed = std::hypot(pack.velocity.x, pack.velocity.y);
        // The throttle is on only below speed 15. An error above 0.02 steers left (output 0), an
        // error below -0.02 steers right (output 1), and anything in between keeps output 0.5.
        const float outputs[2] = {speed < 15.0f ? 1.0f : 0.0f, error > 0.02f ? 0.0f : (error < -0.02f ? 1.0f : 0.5f)};
        racer.Step(pack, outputs, fitness, running);
        ++steps;
    }
    EXPECT_TRUE(running) << "crashed after " << steps << " steps at fitness " << fitness;
    EXPECT_GE(fitness, 1.05f);
}

TEST_F(RacerCar, StartingPlayLeavesEditMode)
{
    ASSERT_TRUE(racer.SetEditing(true));
    ASSERT_TRUE(racer.EditMouseButton(GameMouseButton::Left, KeyAction::Press, racer.path.points[0]));
    ASSERT_EQ(racer.selectedPoint, 0);
    // BeginPlay(false) leaves edit mode and clears both the drag and the selection, but leaves
    // manualControls at their zeros.
    racer.BeginPlay(false);
    EXPECT_FALSE(racer.editing);
    EXPECT_FALSE(racer.dragging);
    EXPECT_EQ(racer.selectedPoint, -1);
    EXPECT_EQ(racer.manualControls, (std::vector<float>{0.0f, 0.0f})); // untouched by a preview
}
