#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "games/BalancerSystem.h"

namespace
{
using Pack = BalancerSystem::BalancerDataPack;

std::unique_ptr<Pack> NewPack(const BalancerSystem& system)
{
    return std::unique_ptr<Pack>(static_cast<Pack*>(system.CreatePack()));
}

bool AllZero(const Pack& p)
{
    return p.poleAngle1 == 0.0f && p.poleVelocity1 == 0.0f && p.poleAcceleration1 == 0.0f && p.poleAngle2 == 0.0f &&
           p.poleVelocity2 == 0.0f && p.poleAcceleration2 == 0.0f && p.cartPosition == 0.0f &&
           p.cartVelocity == 0.0f && p.cartAcceleration == 0.0f;
}

TEST(Balancer, BuildsWithoutAWindow)
{
    BalancerSystem system;
    ASSERT_EQ(system.manualControls.size(), 1u);
    EXPECT_EQ(system.manualControls[0], 0.0f);
    EXPECT_TRUE(AllZero(static_cast<const Pack&>(system.GetStartPack())));
}

TEST(Balancer, HalfOutputMovesNothingForever)
{
    BalancerSystem system;
    auto pack = NewPack(system);
    const float output = 0.5f;
    float fitness = 0.0f;
    bool running = true;
    for (int step = 0; step < 10000; ++step)
        system.Step(*pack, &output, fitness, running);
    EXPECT_TRUE(running);
    EXPECT_EQ(fitness, 0.0f);
    EXPECT_TRUE(AllZero(*pack));
}

TEST(Balancer, FirstStepOnlyComputesAccelerations)
{
    BalancerSystem system;
    auto pack = NewPack(system);
    const float output = 1.0f;
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, &output, fitness, running);

    EXPECT_EQ(fitness, 0.0f);
    EXPECT_EQ(pack->cartPosition, 0.0f);
    EXPECT_EQ(pack->cartVelocity, 0.0f);
    EXPECT_EQ(pack->poleAngle1, 0.0f);
    EXPECT_EQ(pack->poleVelocity1, 0.0f);
    EXPECT_EQ(pack->poleAngle2, 0.0f);
    EXPECT_EQ(pack->poleVelocity2, 0.0f);
    // Upright poles: the cart takes F / 1.1; each pole F / (l (4/3 - m / 1.1)) the other way.
    EXPECT_NEAR(pack->cartAcceleration, 9.090909f, 1e-5f);
    EXPECT_NEAR(pack->poleAcceleration1, -10.0f / (0.5f * (4.0f / 3.0f - 0.1f / 1.1f)), 1e-4f);
    EXPECT_NEAR(pack->poleAcceleration2, -10.0f / (0.7f * (4.0f / 3.0f - 0.2f / 1.1f)), 1e-4f);

    // The second step moves the velocities but not yet the angles or the cart.
    system.Step(*pack, &output, fitness, running);
    EXPECT_EQ(pack->poleAngle1, 0.0f);
    EXPECT_EQ(pack->cartPosition, 0.0f);
    EXPECT_NEAR(pack->cartVelocity, 0.02f * 9.090909f, 1e-6f);
    EXPECT_LT(pack->poleVelocity1, 0.0f);
    EXPECT_LT(pack->poleVelocity2, 0.0f);
    EXPECT_TRUE(running);
}

TEST(Balancer, ConstantPushEndsOnTheTenthStep)
{
    struct Case
    {
        float output;
        float poleSide; // the way the poles fall: against the push
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, -1.0f}, Case{0.2f, 1.0f}, Case{0.51f, -1.0f}})
    {
        BalancerSystem system;
        auto pack = NewPack(system);
        float fitness = 0.0f;
        bool running = true;
        int steps = 0;
        while (running && steps < 100)
        {
            system.Step(*pack, &c.output, fitness, running);
            ++steps;
        }
        EXPECT_EQ(steps, 10) << "output " << c.output;
        EXPECT_NEAR(fitness, 0.949f, 0.001f) << "output " << c.output;
        // The first pole, the lighter and shorter one, crosses the limit first.
        EXPECT_GE(pack->poleAngle1 * c.poleSide, BalancerSystem::kAngleLimit);
        EXPECT_LT(std::fabs(pack->poleAngle2), BalancerSystem::kAngleLimit);
        EXPECT_GT(pack->poleAngle2 * c.poleSide, 0.0f);
        EXPECT_LT(std::fabs(pack->cartPosition), BalancerSystem::kTrackLimit);
    }
}

TEST(Balancer, LimitsEndTheEpisodeAtExactlyTheirValue)
{
    // Velocities and accelerations 0: the step leaves the value where it was set.
    struct Case
    {
        const char* name;
        float Pack::*member;
        float value;
        bool ends;
    };
    const float belowAngle = std::nextafter(0.209f, 0.0f);
    const float belowTrack = std::nextafter(2.4f, 0.0f);
    const Case cases[] = {
        {"first pole at +limit", &Pack::poleAngle1, 0.209f, true},
        {"first pole at -limit", &Pack::poleAngle1, -0.209f, true},
        {"first pole just inside", &Pack::poleAngle1, belowAngle, false},
        {"second pole at +limit", &Pack::poleAngle2, 0.209f, true},
        {"second pole at -limit", &Pack::poleAngle2, -0.209f, true},
        {"second pole just inside", &Pack::poleAngle2, -belowAngle, false},
        {"cart at +2.4", &Pack::cartPosition, 2.4f, true},
        {"cart at -2.4", &Pack::cartPosition, -2.4f, true},
        {"cart just inside", &Pack::cartPosition, belowTrack, false},
    };
    BalancerSystem system;
    for (const Case& c : cases)
    {
        Pack pack;
        pack.*c.member = c.value;
        const float output = 0.5f;
        float fitness = 0.0f;
        bool running = true;
        system.Step(pack, &output, fitness, running);
        EXPECT_EQ(pack.*c.member, c.value) << c.name;
        EXPECT_EQ(running, !c.ends) << c.name;
    }
}

TEST(Balancer, FitnessScoresTheAnglesBeforeTheStep)
{
    BalancerSystem system;
    Pack pack;
    pack.poleAngle1 = 0.1f;
    pack.poleAngle2 = -0.05f;
    pack.poleVelocity1 = 1.0f;
    pack.poleVelocity2 = 1.0f;
    const float output = 0.5f;
    float fitness = 2.0f;
    bool running = true;
    system.Step(pack, &output, fitness, running);
    EXPECT_EQ(fitness, 2.0f + (0.1f + 0.05f));
    EXPECT_EQ(pack.poleAngle1, 0.1f + 0.02f);
}

TEST(Balancer, InputsAndCopies)
{
    BalancerSystem system;
    Pack source;
    source.poleAngle1 = 1.0f;
    source.poleVelocity1 = 2.0f;
    source.poleAcceleration1 = 3.0f;
    source.poleAngle2 = 4.0f;
    source.poleVelocity2 = 5.0f;
    source.poleAcceleration2 = 6.0f;
    source.cartPosition = 7.0f;
    source.cartVelocity = 8.0f;
    source.cartAcceleration = 9.0f;

    float inputs[6] = {};
    system.WriteInputs(source, inputs);
    const float expected[6] = {7.0f, 1.0f, 4.0f, 8.0f, 2.0f, 5.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(inputs[i], expected[i]) << "input " << i;

    auto copy = NewPack(system);
    EXPECT_TRUE(AllZero(*copy));
    system.CopyPack(*copy, source);
    const float* from = &source.poleAngle1;
    const float* to = &copy->poleAngle1;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(to[i], from[i]) << "value " << i;

    // Whatever the start pack held, a reset puts the poles upright and the cart at rest.
    system.CopyPack(system.startPack, source);
    MinStdRandom rng(5u);
    system.ResetStartState(rng);
    EXPECT_TRUE(AllZero(system.startPack));
    EXPECT_EQ(rng.state, 5u);
}

// The keys themselves are checked with every game's in the session tests.
TEST(Balancer, StartingPlayEndsAPush)
{
    BalancerSystem system;
    for (bool manual : {false, true})
    {
        system.manualControls[0] = 1.0f;
        system.BeginPlay(manual);
        EXPECT_EQ(system.manualControls[0], 0.0f);
        // No neutral value: the control keeps its value between manual steps.
        system.manualControls[0] = 1.0f;
        system.ResetControls();
        EXPECT_EQ(system.manualControls[0], 1.0f);
    }
}

// The right arrow held down through its auto-repeat plays as a network that always pushes right:
// the same states step by step, and the cart moves right every step. Counting a repeat as a
// release (the earlier rule) pushed the cart back left from the first repeat on.
TEST(Balancer, RightArrowHeldThroughItsRepeatsKeepsPushingRight)
{
    BalancerSystem played;
    BalancerSystem reference;
    BalancerSystem::BalancerDataPack pack;
    BalancerSystem::BalancerDataPack referencePack;
    played.BeginPlay(true);
    played.OnKey(GameKey::Right, KeyAction::Press, true);
    const float pushRight = 1.0f;
    float fitness = 0.0f;
    float referenceFitness = 0.0f;
    bool running = true;
    bool referenceRunning = true;
    int steps = 0;
    while (running && steps < 50)
    {
        // A repeat arrives every few frames once the key has been held a while.
        if (steps >= 2)
            played.OnKey(GameKey::Right, KeyAction::Repeat, true);
        const float before = pack.cartVelocity;
        played.Step(pack, played.manualControls.data(), fitness, running);
        reference.Step(referencePack, &pushRight, referenceFitness, referenceRunning);
        ++steps;
        ASSERT_EQ(pack.cartPosition, referencePack.cartPosition) << "step " << steps;
        ASSERT_EQ(pack.poleAngle1, referencePack.poleAngle1) << "step " << steps;
        ASSERT_EQ(pack.poleAngle2, referencePack.poleAngle2) << "step " << steps;
        ASSERT_EQ(running, referenceRunning) << "step " << steps;
        if (steps >= 2)
        {
            EXPECT_GT(pack.cartVelocity, before) << "step " << steps;
        }
    }
    EXPECT_EQ(fitness, referenceFitness);
    played.OnKey(GameKey::Right, KeyAction::Release, true);
    EXPECT_EQ(played.manualControls[0], 0.0f);
}
} // namespace
