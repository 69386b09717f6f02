#include "games/FlappyBirdSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Game (x, y) is drawn at world (20 x, 20 (y - 3)): floor to ceiling spans world y -60 to 60.
constexpr float kWorldScale = 20.0f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kMaxTiltDegrees = 10.0f;
constexpr float kBirdDrawWidth = 13.36f;
constexpr float kBirdDrawHeight = 10.0f;
constexpr float kBirdDrawX = -1.0f;
constexpr float kPipeDrawWidth = 12.0f; // the pipe's 0.6 units
constexpr Vec3 kSkyColour{0.1f, 0.6f, 0.8f};
constexpr Vec3 kBirdTint{1.0f, 1.0f, 1.0f};
constexpr Vec3 kPipeColour{0.2f, 0.9f, 0.2f};

using FlappyBirdDataPack = FlappyBirdSystem::FlappyBirdDataPack;

const FlappyBirdDataPack& AsFlappy(const GameSystem::DataPack& pack)
{
    return static_cast<const FlappyBirdDataPack&>(pack);
}

FlappyBirdDataPack& AsFlappy(GameSystem::DataPack& pack)
{
    return static_cast<FlappyBirdDataPack&>(pack);
}

// The inputs in the order WriteInputs writes them; each output acts past 0.5.
constexpr const char* kInputNames[] = {"pipe distance", "gap bottom", "gap height", "bird height",
                                      "bird velocity"};
constexpr const char* kOutputNames[] = {"flap"};
} // namespace

FlappyBirdSystem::FlappyBirdSystem()
    : GameSystem(kInputNames, kOutputNames)
{
    manualControls.assign(1, 0.0f);
}

void FlappyBirdSystem::ResetStartState(MinStdRandom& rng)
{
    startPack.birdVelocity = 0.0f;
    startPack.birdHeight = kStartHeight;
    startPack.pipeX = kFirstPipeX;
    startPack.pipesPassed = 0;
    DrawGap(rng, startPack.gapBottom, startPack.gapHeight);
    startPack.random = rng;
}

void FlappyBirdSystem::DrawGap(MinStdRandom& random, float& gapBottom, float& gapHeight)
{
    gapBottom = random.UniformFloat() * 3.7f + 0.3f;
    gapHeight = random.UniformFloat() * 2.0f + 1.0f;
}

void FlappyBirdSystem::Step(DataPack& pack, const float* outputs, float& fitness,
                            bool& running) const
{
    FlappyBirdDataPack& bird = AsFlappy(pack);
    fitness += kStepReward;
    // The height moves with the velocity from before this step's flap: a flap shows one step later.
    bird.birdHeight += kFixedStep * bird.birdVelocity;
    if (outputs[0] > 0.5f)
    {
        bird.birdVelocity = kFlapVelocity;
        fitness -= kFlapCost;
    }
    bird.birdVelocity -= kGravityPerStep;

    bird.pipeX -= kPipeSpeedPerStep;
    // Once the pipe has left the bird completely the next one appears at once, and this step's
    // collision test already meets the new pipe.
    if ((bird.pipeX + kPipeHalfWidth) + kBirdRadius < 0.0f)
    {
        fitness += kPipeReward;
        ++bird.pipesPassed;
        DrawGap(bird.random, bird.gapBottom, bird.gapHeight);
        bird.pipeX = kNextPipeX;
    }

    // Touching the floor or the ceiling exactly counts as a crash.
    if (bird.birdHeight + kBirdRadius >= kCeiling || bird.birdHeight - kBirdRadius <= 0.0f)
    {
        running = false;
        return;
    }
    if (HitsPipe(bird))
        running = false;
}

bool FlappyBirdSystem::HitsPipe(const FlappyBirdDataPack& pack)
{
    const float h = pack.birdHeight;
    const float left = pack.pipeX - kPipeHalfWidth;
    const float right = pack.pipeX + kPipeHalfWidth;
    const float bottom = pack.gapBottom;
    const float top = pack.gapBottom + pack.gapHeight;

    const float cornerXs[2] = {left, right};
    const float cornerYs[2] = {bottom, top};
    for (const float x : cornerXs)
    {
        for (const float y : cornerYs)
        {
            if (x * x + (h - y) * (h - y) < kBirdRadiusSquared)
                return true;
        }
    }
    // The pipe spans the bird's centre: only the gap's edges can touch it.
    if (left < 0.0f && (h - bottom < kBirdRadius || h - top > -kBirdRadius))
        return true;
    // The centre is level with the pipe's wall and the wall is within reach ahead.
    return (h < bottom || h > top) && left < kBirdRadius;
}

void FlappyBirdSystem::WriteInputs(const DataPack& pack, float* inputs) const
{
    const FlappyBirdDataPack& bird = AsFlappy(pack);
    inputs[0] = bird.pipeX;
    inputs[1] = bird.gapBottom;
    inputs[2] = bird.gapHeight;
    inputs[3] = bird.birdHeight;
    inputs[4] = bird.birdVelocity;
}

float FlappyBirdSystem::Score(const DataPack& pack) const
{
    return static_cast<float>(AsFlappy(pack).pipesPassed);
}

void FlappyBirdSystem::ResetControls()
{
    manualControls[0] = 0.0f;
}

void FlappyBirdSystem::OnKey(GameKey key, KeyAction action, bool manual)
{
    if (manual && action == KeyAction::Press && key == GameKey::Space)
        manualControls[0] = 1.0f;
}

void FlappyBirdSystem::Draw(const DataPack& pack, const GameCanvas& canvas) const
{
    const FlappyBirdDataPack& bird = AsFlappy(pack);
    void* const context = canvas.context;

    canvas.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, 200.0f, 120.0f, 0.0f, kSkyColour, context);

    // Tilts a third of the flight angle against a forward speed of 2, at most 10 degrees.
    const float length = std::sqrt(2.0f * 2.0f + bird.birdVelocity * bird.birdVelocity);
    const float angle = std::atan2(bird.birdVelocity / length, 2.0f / length);
    const float tilt = std::clamp(angle * kRadiansToDegrees / 3.0f, -kMaxTiltDegrees, kMaxTiltDegrees);
    canvas.DrawSprite(GameImage::Bird, Vec2{kBirdDrawX, kWorldScale * (bird.birdHeight - kStartHeight)},
                      kBirdDrawWidth, kBirdDrawHeight, tilt, kBirdTint, context);

    canvas.DrawSprite(GameImage::White,
                      Vec2{kWorldScale * bird.pipeX, kWorldScale * (bird.gapBottom * 0.5f - kStartHeight)},
                      kPipeDrawWidth, kWorldScale * bird.gapBottom, 0.0f, kPipeColour, context);
    const float upperHeight = kCeiling - bird.gapBottom - bird.gapHeight;
    canvas.DrawSprite(GameImage::White,
                      Vec2{kWorldScale * bird.pipeX, kWorldScale * (kStartHeight - upperHeight * 0.5f)},
                      kPipeDrawWidth, kWorldScale * upperHeight, 0.0f, kPipeColour, context);
}

const GameSystem::DataPack& FlappyBirdSystem::GetStartPack() const
{
    return startPack;
}

GameSystem::DataPack* FlappyBirdSystem::CreatePack() const
{
    return new FlappyBirdDataPack();
}

void FlappyBirdSystem::CopyPack(DataPack& destination, const DataPack& source) const
{
    FlappyBirdDataPack& to = AsFlappy(destination);
    const FlappyBirdDataPack& from = AsFlappy(source);
    to.birdVelocity = from.birdVelocity;
    to.birdHeight = from.birdHeight;
    to.pipeX = from.pipeX;
    to.gapBottom = from.gapBottom;
    to.gapHeight = from.gapHeight;
    to.random = from.random;
    to.pipesPassed = from.pipesPassed;
}
