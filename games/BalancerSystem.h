#pragma once

#include "games/GameSystem.h"
#include "games/MinStdRandom.h"
#include "maths/Maths.h"

// "PoleBalancer": a cart on a straight track carries two poles on one hinge; one output above
// 0.5 pushes the cart right with force 10, below 0.5 left, exactly 0.5 not at all. The episode
// ends when a pole leans 0.209 rad or more or the cart reaches 2.4 m from the middle. Fitness
// is the sum over the steps of both poles' absolute angles. Explicit Euler steps in 32-bit
// floats, in the order written in the source.
class BalancerSystem : public GameSystem
{
public:
    // The state of one episode; all 0 in a new pack. Written only by Step and CopyPack.
    // The accelerations are state: each step integrates with those of the step before.
    struct BalancerDataPack : DataPack
    {
        float poleAngle1 = 0.0f;        // first pole from the vertical, rad; positive leans towards +x
        float poleVelocity1 = 0.0f;     // rad / s
        float poleAcceleration1 = 0.0f; // rad / s^2
        float poleAngle2 = 0.0f;        // second pole, the same units
        float poleVelocity2 = 0.0f;
        float poleAcceleration2 = 0.0f;
        float cartPosition = 0.0f;      // m along the track, 0 in the middle
        float cartVelocity = 0.0f;      // m / s
        float cartAcceleration = 0.0f;  // m / s^2
    };

    static constexpr float kPushForce = 10.0f;      // magnitude of the push
    static constexpr float kAngleLimit = 0.209f;    // rad, about 12 degrees
    static constexpr float kTrackLimit = 2.4f;      // m from the middle
    static constexpr float kGravity = 9.81f;
    static constexpr float kInverseTotalMass = 0.9090909f;     // 1 / 1.1, cart and first pole
    static constexpr float kPole1MassLength = 0.05f;           // mass 0.1 x half-length 0.5
    static constexpr float kPole2MassLength = 0.14f;           // mass 0.2 x half-length 0.7
    static constexpr float kPole1Mass = 0.1f;
    static constexpr float kPole2Mass = 0.2f;
    static constexpr float kPole1HalfLength = 0.5f;            // m
    static constexpr float kPole2HalfLength = 0.7f;            // m
    static constexpr float kFourThirds = 1.3333334f;

    static constexpr float kWorldPerMetre = 13.691175f;        // 93.1 / 6.8 world units per metre
    static constexpr float kPole1DrawLength = 13.691175f;      // 1 m in world units
    static constexpr float kPole2DrawLength = 19.167645f;      // 1.4 m in world units

    // The start state: upright poles, cart at rest in the middle. Never anything else.
    BalancerDataPack startPack;

    // Sets manualControls to {0}.
    BalancerSystem();

    // Writes zeros into the start pack; the engine is not used.
    void ResetStartState(MinStdRandom& rng) override;

    // May run on several worker threads at once for different packs: reads nothing of the
    // system, writes only the pack, fitness and running; allocates nothing.
    void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override;
    // cartPosition, poleAngle1, poleAngle2, cartVelocity, poleVelocity1, poleVelocity2, unscaled.
    void WriteInputs(const DataPack& pack, float* inputs) const override;

    // Starts with the push to the left, for previews and manual play alike.
    void BeginPlay(bool manual) override;
    // During manual play the right arrow pushes right while held (its press and its repeat
    // events) and left once released. Every other key, and every key during a preview, is ignored.
    void OnKey(GameKey key, KeyAction action, bool manual) override;

    // Frame, ground, cart ("minecart.png"), the two poles, the track ends and the angle limits,
    // at kWorldPerMetre world units per metre; sets the line width to 3 for the frame's lines.
    void Draw(const DataPack& pack, const GameCanvas& canvas) const override;

    const DataPack& GetStartPack() const override { return startPack; }
    DataPack* CreatePack() const override { return new BalancerDataPack(); }
    void CopyPack(DataPack& destination, const DataPack& source) const override;

    int GetInputCount() const override { return 6; }
    int GetOutputCount() const override { return 1; }
    int GetDefaultHiddenNodes() const override { return 1; }
    float GetTimeScale() const override { return 1.0f; }

private:
    // Sine and cosine of kAngleLimit, for drawing the limit lines; computed once.
    float limitSine = 0.0f;
    float limitCosine = 0.0f;
};
