/*
 * Runs the double-pole balancer. Step scores a BalancerDataPack, moves it one Euler step and ends
 * the episode at a limit. WriteInputs hands the same state to the network, and OnKey and BeginPlay
 * set the single manual control. Every pack arrives as a base DataPack and is cast down without a
 * check, so only packs from CreatePack or GetStartPack may be passed in.
 */
#include "games/BalancerSystem.h"

#include <cmath>

namespace
{
constexpr Vec3 kFrameColour{0.2f, 0.2f, 0.2f};
constexpr Vec3 kGroundColour{0.4f, 0.8f, 0.4f};
constexpr Vec3 kWhite{1.0f, 1.0f, 1.0f};
constexpr Vec3 kPole1Colour{0.0f, 0.0f, 1.0f};
constexpr Vec3 kPole2Colour{0.0f, 1.0f, 0.0f};
constexpr Vec3 kLimitColour{1.0f, 0.0f, 0.0f};
constexpr float kCartY = -23.55f;
constexpr float kHingeY = -20.55f;
constexpr float kTrackEndX = 40.55f;
constexpr float kTrackEndBottom = -26.55f;
constexpr float kTrackEndTop = 46.55f;

// Unchecked downcast: the caller guarantees the pack really is a BalancerDataPack.
BalancerSystem::BalancerDataPack& AsBalancer(GameSystem::DataPack& pack)
{
    return static_cast<BalancerSystem::BalancerDataPack&>(pack);
}

const BalancerSystem::BalancerDataPack& AsBalancer(const GameSystem::DataPack& pack)
{
    return static_cast<const BalancerSystem::BalancerDataPack&>(pack);
}

// The inputs in the order WriteInputs writes them; each output acts past 0.5.
constexpr const char* kInputNames[] = {"cart position", "pole 1 angle",    "pole 2 angle",
                                      "cart velocity", "pole 1 velocity", "pole 2 velocity"};
constexpr const char* kOutputNames[] = {"push right (below: left)"};
} // namespace

BalancerSystem::BalancerSystem()
    : GameSystem(kInputNames, kOutputNames), limitSine(std::sin(kAngleLimit)), limitCosine(std::cos(kAngleLimit))
{
    manualControls.assign(1, 0.0f);
}

void BalancerSystem::ResetStartState(MinStdRandom& rng)
{
    (void)rng;
    // Always the all-zero pack, so every episode of a given network starts identically.
    startPack = BalancerDataPack();
}

void BalancerSystem::Step(DataPack& basePack, const float* outputs, float& fitness, bool& running) const
{
    BalancerDataPack& pack = AsBalancer(basePack);

    // Scored on the angles before the step moves them.
    fitness += std::fabs(pack.poleAngle1) + std::fabs(pack.poleAngle2);

    const float push = outputs[0] - 0.5f;
    // Only the sign counts: output 0.7 gives push 0.2 and force +10, 0.3 gives -10, and a NaN
    // output fails both tests and gives 0.
    const float force = push > 0.0f ? kPushForce : (push < 0.0f ? -kPushForce : 0.0f);

    // Every right-hand side reads the values from before this step: positions move with the old
    // velocities, velocities with the accelerations of the previous step.
    pack.cartPosition += kFixedStep * pack.cartVelocity;
    pack.cartVelocity += kFixedStep * pack.cartAcceleration;
    const float oldVelocity1 = pack.poleVelocity1;
    pack.poleVelocity1 += kFixedStep * pack.poleAcceleration1;
    pack.poleAngle1 += kFixedStep * oldVelocity1;
    const float oldVelocity2 = pack.poleVelocity2;
    pack.poleVelocity2 += kFixedStep * pack.poleAcceleration2;
    pack.poleAngle2 += kFixedStep * oldVelocity2;

    const float c1 = std::cos(pack.poleAngle1);
    const float s1 = std::sin(pack.poleAngle1);
    const float c2 = std::cos(pack.poleAngle2);
    const float s2 = std::sin(pack.poleAngle2);
    const float omega1Squared = pack.poleVelocity1 * pack.poleVelocity1;
    const float omega2Squared = pack.poleVelocity2 * pack.poleVelocity2;

    // Deliberately only the first pole acts on the cart, and with its previous acceleration.
    pack.cartAcceleration =
        (kPole1MassLength * (omega1Squared * s1 - pack.poleAcceleration1 * c1) + force) * kInverseTotalMass;
    // Uses this step's force and the freshly moved angle, and is stored for the next step's
    // velocity. Upright and pushed right (force 10, c1 = 1, s1 = 0) it gives -10 / (0.5 x
    // (1.3333334 - 0.0909091)) ≈ -16.1 rad/s², so the pole tips towards -x.
    pack.poleAcceleration1 =
        ((-force - kPole1MassLength * omega1Squared * s1 * kInverseTotalMass) * c1 - kGravity * s1) /
        (kPole1HalfLength * (kFourThirds - kPole1Mass * (c1 * c1) * kInverseTotalMass));
    // Same form with the second pole's mass and half-length but kInverseTotalMass; upright and
    // pushed right it gives -10 / 0.806 ≈ -12.4 rad/s².
    pack.poleAcceleration2 =
        ((-force - kPole2MassLength * omega2Squared * s2 * kInverseTotalMass) * c2 - kGravity * s2) /
        (kPole2HalfLength * (kFourThirds - kPole2Mass * (c2 * c2) * kInverseTotalMass));

    // Checked after the move, so the step that crosses a limit adds only the angles it started
    // from; an angle of exactly 0.209 already ends the episode.
    if (std::fabs(pack.poleAngle1) >= kAngleLimit || std::fabs(pack.poleAngle2) >= kAngleLimit ||
        std::fabs(pack.cartPosition) >= kTrackLimit)
        running = false;
}

void BalancerSystem::WriteInputs(const DataPack& basePack, float* inputs) const
{
    const BalancerDataPack& pack = AsBalancer(basePack);
    // The index order must match kInputNames.
    inputs[0] = pack.cartPosition;
    inputs[1] = pack.poleAngle1;
    inputs[2] = pack.poleAngle2;
    inputs[3] = pack.cartVelocity;
    inputs[4] = pack.poleVelocity1;
    inputs[5] = pack.poleVelocity2;
}

void BalancerSystem::BeginPlay(bool manual)
{
    (void)manual;
    // A control of 0 reads as output 0, push -0.5, so the cart is pushed left until the right
    // arrow is held.
    manualControls[0] = 0.0f;
}

void BalancerSystem::OnKey(GameKey key, KeyAction action, bool manual)
{
    if (!manual || key != GameKey::Right)
        return;
    // A key's auto-repeat events mean it is still held, as for the racer: counting them as
    // releases would push the cart left from the first repeat on and end the game at step 10.
    manualControls[0] = action == KeyAction::Release ? 0.0f : 1.0f;
}

void BalancerSystem::Draw(const DataPack& basePack, const GameCanvas& canvas) const
{
    const BalancerDataPack& pack = AsBalancer(basePack);
    void* const context = canvas.context;

    canvas.SetLineWidth(3.0f, context);

    canvas.DrawSprite(GameImage::White, {-47.025f, 0.0f}, 0.95f, 95.0f, 0.0f, kFrameColour, context);
    canvas.DrawSprite(GameImage::White, {47.025f, 0.0f}, 0.95f, 95.0f, 0.0f, kFrameColour, context);
    canvas.DrawSprite(GameImage::White, {0.0f, 47.025f}, 95.0f, 0.95f, 0.0f, kFrameColour, context);
    canvas.DrawSprite(GameImage::White, {0.0f, -47.025f}, 95.0f, 0.95f, 0.0f, kFrameColour, context);

    // Ground centred at -36.55 and 20 tall: its top lies at -26.55, where the track-end lines
    // start.
    canvas.DrawSprite(GameImage::White, {0.0f, -36.55f}, 93.1f, 20.0f, 0.0f, kGroundColour, context);

    // Metres to world units: a cart at 1 m draws at x ≈ 13.69, one at the 2.4 m limit at ≈ 32.86.
    const float cartX = kWorldPerMetre * pack.cartPosition;
    canvas.DrawSprite(GameImage::Minecart, {cartX, kCartY}, 12.0f, 9.6f, 0.0f, kWhite, context);

    const Vec2 hinge{cartX, kHingeY};
    // (sin, cos) makes angle 0 point straight up and positive angles lean towards +x, as in the
    // physics.
    canvas.DrawLine(hinge,
                    hinge + Vec2{kPole1DrawLength * std::sin(pack.poleAngle1),
                                 kPole1DrawLength * std::cos(pack.poleAngle1)},
                    kPole1Colour, context);
    canvas.DrawLine(hinge,
                    hinge + Vec2{kPole2DrawLength * std::sin(pack.poleAngle2),
                                 kPole2DrawLength * std::cos(pack.poleAngle2)},
                    kPole2Colour, context);

    canvas.DrawLine({kTrackEndX, kTrackEndBottom}, {kTrackEndX, kTrackEndTop}, kLimitColour, context);
    canvas.DrawLine({-kTrackEndX, kTrackEndBottom}, {-kTrackEndX, kTrackEndTop}, kLimitColour, context);

    // The angle limits are drawn at pole 1's length, from the moving hinge.
    canvas.DrawLine(hinge, hinge + Vec2{kPole1DrawLength * limitSine, kPole1DrawLength * limitCosine},
                    kLimitColour, context);
    canvas.DrawLine(hinge, hinge + Vec2{-kPole1DrawLength * limitSine, kPole1DrawLength * limitCosine},
                    kLimitColour, context);
}

void BalancerSystem::CopyPack(DataPack& destination, const DataPack& source) const
{
    // Assigns the whole derived pack, all nine state floats included.
    AsBalancer(destination) = AsBalancer(source);
}
