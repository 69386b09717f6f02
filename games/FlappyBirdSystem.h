#pragma once

#include <cstdint>

#include "games/GameSystem.h"
#include "games/MinStdRandom.h"

// "FlappyBird": a bird (a circle of radius 0.25 at x = 0) falls between a floor at height 0
// and a ceiling at height 6; one output above 0.5 makes it flap. One pipe at a time moves
// towards it; passing a pipe scores 1, every step alive scores a little, every flap costs a
// little. All arithmetic is in 32-bit floats, in the order written in the source.
class FlappyBirdSystem : public GameSystem
{
public:
    // The state of one episode. Written only by Step and CopyPack.
    struct FlappyBirdDataPack : DataPack
    {
        float birdVelocity = 0.0f; // vertical velocity, units per second, positive up
        float birdHeight = 0.0f;   // height of the bird's centre above the floor, 0 .. 6
        float pipeX = 0.0f;        // x of the pipe's centre; the bird is at x = 0
        float gapBottom = 0.0f;    // height of the gap's lower edge
        float gapHeight = 0.0f;    // height of the gap; its upper edge is gapBottom + gapHeight
        MinStdRandom random;       // draws the gaps of the pipes that follow the first
        uint32_t pipesPassed = 0;  // pipes the bird has passed this episode (Score)
    };

    static constexpr float kFlapVelocity = 3.24f;    // units per second, set by a flap
    static constexpr float kGravityPerStep = 0.1962f; // 9.81 x 0.02, taken off the velocity each step
    static constexpr float kPipeSpeedPerStep = 0.04f;  // 2 units per second x 0.02
    static constexpr float kBirdRadius = 0.25f;
    static constexpr float kBirdRadiusSquared = 0.0625f;
    static constexpr float kPipeHalfWidth = 0.3f;
    static constexpr float kCeiling = 6.0f;
    static constexpr float kStartHeight = 3.0f;
    static constexpr float kFirstPipeX = 4.0f;
    static constexpr float kNextPipeX = 4.3f;
    static constexpr float kStepReward = 0.008f;
    static constexpr float kFlapCost = 0.05f;
    static constexpr float kPipeReward = 1.0f;

    // The start state; all floats 0 and random 1 until the first ResetStartState.
    FlappyBirdDataPack startPack;

    // Sets manualControls to {0}.
    FlappyBirdSystem();

    // Bird at height 3 at rest, no pipe passed, first pipe at x 4 with a gap drawn from rng
    // (bottom, then height); the start pack's engine continues from rng after those two draws.
    void ResetStartState(MinStdRandom& rng) override;

    // May run on several worker threads at once for different packs: reads nothing of the
    // system, writes only the pack, fitness and running.
    void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override;
    // pipeX, gapBottom, gapHeight, birdHeight, birdVelocity, unscaled.
    void WriteInputs(const DataPack& pack, float* inputs) const override;
    // The pipes passed: a whole minute at the default Max time passes about 24.
    float Score(const DataPack& pack) const override;
    const char* ScoreName() const override { return "pipes"; }

    // No flap: a flap lasts exactly one manual step.
    void ResetControls() override;
    // Space pressed during manual play flaps.
    void OnKey(GameKey key, KeyAction action, bool manual) override;

    // Sky, tilted bird ("bird.png") and the two halves of the pipe. Game (x, y) is drawn at world
    // (20 x, 20 (y - 3)).
    void Draw(const DataPack& pack, const GameCanvas& canvas) const override;

    const DataPack& GetStartPack() const override;
    DataPack* CreatePack() const override;
    void CopyPack(DataPack& destination, const DataPack& source) const override;

    int GetInputCount() const override { return 5; }
    int GetOutputCount() const override { return 1; }
    int GetDefaultHiddenNodes() const override { return 6; }
    float GetTimeScale() const override { return 1.0f; }

private:
    // Draws a new gap (bottom, then height) from random.
    static void DrawGap(MinStdRandom& random, float& gapBottom, float& gapHeight);
    // Whether the bird touches the pipe, the corners of its gap or its edges.
    static bool HitsPipe(const FlappyBirdDataPack& pack);
};
