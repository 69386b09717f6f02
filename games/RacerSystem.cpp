#include "games/RacerSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// The default track's anchors, in driving order.
constexpr Vec2 kDefaultAnchors[] = {
    {0.0f, 50.0f},
    {38.057484f, 42.71556f},
    {13.676908f, 5.4509416f},
    {51.536175f, -29.435083f},
    {0.0f, -50.0f},
    {-93.161545f, -0.4955401f},
    {-83.44896f, 20.515362f},
    {-27.353815f, -4.856293f},
};

const Vec3 kWhite{1.0f, 1.0f, 1.0f};
const Vec3 kGrey{0.5f, 0.5f, 0.5f};
const Vec3 kMagenta{1.0f, 0.0f, 1.0f};
const Vec3 kRed{1.0f, 0.0f, 0.0f};
const Vec3 kGreen{0.0f, 1.0f, 0.0f};

// The inputs in the order WriteInputs writes them; each output acts past 0.5.
constexpr const char* kInputNames[] = {"ray ahead",    "ray 45 left",   "ray 45 right",  "ray 90 left",
                                      "ray 90 right", "forward speed", "sideways speed (right +)"};
constexpr const char* kOutputNames[] = {"throttle", "steer right (below: left)"};
} // namespace

RacerSystem::RacerSystem()
    : GameSystem(kInputNames, kOutputNames), path(kDefaultAnchors[0])
{
    manualControls = {0.0f, 0.0f};
    for (size_t i = 1; i < std::size(kDefaultAnchors); ++i)
        path.Append(kDefaultAnchors[i]);
    Rebuild();
}

void RacerSystem::ResetStartState(MinStdRandom& rng)
{
    (void)rng;
    // The values equal what the last Rebuild set; writing only what differs keeps this call,
    // made on the run thread, from racing with the GUI thread reading the start pack.
    Vec2 position = startPack.position;
    float angle = startPack.angle;
    TrackStart(position, angle);
    if (startPack.position.x != position.x || startPack.position.y != position.y)
        startPack.position = position;
    if (startPack.angle != angle)
        startPack.angle = angle;
    if (startPack.velocity.x != 0.0f || startPack.velocity.y != 0.0f)
        startPack.velocity = Vec2{};
    if (startPack.stuckTime != 0.0f)
        startPack.stuckTime = 0.0f;
}

void RacerSystem::Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const
{
    RacerDataPack& car = static_cast<RacerDataPack&>(pack);
    const CarBody body = Drive(car, outputs, running);
    if (BodyTouchesTrack(body))
        running = false;
    fitness = LapFitness(NearestCentreIndex(car.position), fitness);
}

void RacerSystem::WriteInputs(const DataPack& pack, float* inputs) const
{
    const RacerDataPack& car = static_cast<const RacerDataPack&>(pack);
    const Sensors sensors = SensorsOf(car);
    for (int i = 0; i < 5; ++i)
    {
        float distance = kSensorRange;
        RayCastTrack(sensors.origin, sensors.directions[i], kSensorRange, &distance);
        inputs[i] = distance;
    }
    const float c = sensors.directions[0].x;
    const float n = sensors.directions[0].y;
    inputs[5] = c * car.velocity.x + n * car.velocity.y;
    inputs[6] = n * car.velocity.x - c * car.velocity.y;
}

RacerSystem::CarBody RacerSystem::Drive(RacerDataPack& car, const float* outputs, bool& running)
{
    const float dt = kFixedStep;
    const float throttle = outputs[0] > kThrottleThreshold ? 1.0f : 0.0f;
    float steer = outputs[1] - 0.5f;
    if (std::isnan(steer)) // a network that outputs NaN steers straight instead of poisoning the heading
        steer = 0.0f;
    const float sign = steer > 0.0f ? 1.0f : (steer < 0.0f ? -1.0f : 0.0f);

    const float c = std::cos(car.angle);
    const float n = std::sin(car.angle);
    const float forward = car.velocity.x * c + car.velocity.y * n;
    float turning = forward / kFullTurnSpeed;
    if (!(turning > 0.0f)) // no turning at rest or rolling backwards
        turning = 0.0f;
    if (turning > 1.0f)
        turning = 1.0f;

    // |s| - 0.1 is deliberately not limited at 0: inside the dead band the car turns the other
    // way, at up to a quarter of the full rate.
    car.angle = car.angle -
                (std::fabs(steer) - kSteeringDeadBand) * (2.0f * sign) / kSteeringRange * dt * kTurnRate * turning;

    car.position.x = car.position.x + car.velocity.x * dt;
    car.position.y = car.position.y + car.velocity.y * dt;

    if (throttle == 0.0f)
    {
        car.velocity.x = car.velocity.x - car.velocity.x * kDrag * dt;
        car.velocity.y = car.velocity.y - car.velocity.y * kDrag * dt;
    }

    // Grip removes the velocity along the right-hand normal (n, -c); the throttle adds along
    // the heading of the start of the step, without any speed limit.
    const float lateral = car.velocity.x * n - car.velocity.y * c;
    car.velocity.x = car.velocity.x - lateral * n * kGrip * dt + c * throttle * kAcceleration * dt;
    car.velocity.y = car.velocity.y - lateral * (-c) * kGrip * dt + n * throttle * kAcceleration * dt;

    if (car.velocity.x * car.velocity.x + car.velocity.y * car.velocity.y < kStuckSpeedSquared)
    {
        car.stuckTime = car.stuckTime + dt;
        if (car.stuckTime > kStuckLimit)
            running = false;
    }
    else
    {
        car.stuckTime = 0.0f;
    }

    // Body box at the new position, with the heading of the start of the step.
    const Vec2 p = car.position;
    CarBody body;
    body.rearLeft = Vec2{p.x + 1.5f * -n - 3.0f * c, p.y + 1.5f * c - 3.0f * n};
    body.rearRight = Vec2{p.x - 1.5f * -n - 3.0f * c, p.y - 1.5f * c - 3.0f * n};
    body.frontLeft = Vec2{p.x + 1.5f * -n + 3.0f * c, p.y + 1.5f * c + 3.0f * n};
    body.frontRight = Vec2{p.x - 1.5f * -n + 3.0f * c, p.y - 1.5f * c + 3.0f * n};
    body.along = Vec2{c, n};
    body.across = Vec2{n, -c};
    return body;
}

// The sides start and end at corners, all within the half-diagonal of the body's middle.
static_assert(RacerSystem::kBodyLength <= TrackGrid::kLongestNearRay);
static_assert(RacerSystem::kBodyLength * RacerSystem::kBodyLength + RacerSystem::kBodyWidth * RacerSystem::kBodyWidth <
              4.0f * TrackGrid::kNearReach * TrackGrid::kNearReach);

bool RacerSystem::BodyTouchesTrack(const CarBody& body) const
{
    const ColumnRay sides[4] = {{body.rearLeft, body.along, kBodyLength},
                                {body.rearRight, body.along, kBodyLength},
                                {body.rearLeft, body.across, kBodyWidth},
                                {body.frontLeft, body.across, kBodyWidth}};
    const Vec2 middle{(body.rearLeft.x + body.frontRight.x) * 0.5f, (body.rearLeft.y + body.frontRight.y) * 0.5f};
    return grid.AnyHitNear(middle, sides, 4);
}

float RacerSystem::LapFitness(int nearest, float fitness) const
{
    // Lap progress: the fraction of the lap from the nearest centre-line point; the whole part
    // of the fitness counts laps and moves when the start line is crossed either way.
    const float count = static_cast<float>(centreLine.size());
    const float fraction = count > 0.0f ? static_cast<float>(nearest) / count : 0.0f;
    const float whole = std::floor(fitness);
    const float rest = fitness - whole;
    float base = whole;
    if (fraction < kLapLow && rest > kLapHigh)
        base = std::ceil(fitness);
    else if (fraction > kLapHigh && rest < kLapLow)
        base = std::floor(fitness) - 1.0f;
    return fraction + base;
}

RacerSystem::Sensors RacerSystem::SensorsOf(const RacerDataPack& car)
{
    const float c = std::cos(car.angle);
    const float n = std::sin(car.angle);
    const float c45 = std::cos(car.angle - kSensorAngle);
    const float s45 = std::sin(car.angle - kSensorAngle);
    Sensors sensors;
    sensors.origin = Vec2{c * kBodyLength / kBodyWidth + car.position.x, n * kBodyLength / kBodyWidth + car.position.y};
    sensors.directions[0] = Vec2{c, n};      // ahead
    sensors.directions[1] = Vec2{-s45, c45}; // 45 degrees left
    sensors.directions[2] = Vec2{c45, s45};  // 45 degrees right
    sensors.directions[3] = Vec2{-n, c};     // 90 degrees left
    sensors.directions[4] = Vec2{n, -c};     // 90 degrees right
    return sensors;
}

void RacerSystem::CopyPack(DataPack& destination, const DataPack& source) const
{
    RacerDataPack& to = static_cast<RacerDataPack&>(destination);
    const RacerDataPack& from = static_cast<const RacerDataPack&>(source);
    to.position = from.position;
    to.angle = from.angle;
    to.velocity = from.velocity;
    to.stuckTime = from.stuckTime;
}

void RacerSystem::BeginPlay(bool manual)
{
    editing = false;
    selectedPoint = -1;
    dragging = false;
    if (manual)
    {
        manualControls[0] = 0.0f; // throttle off, steering straight
        manualControls[1] = 0.5f;
    }
}

void RacerSystem::OnKey(GameKey key, KeyAction action, bool manual)
{
    if (!manual)
        return;
    const bool held = action != KeyAction::Release; // press or repeat
    if (key == GameKey::Right)
        manualControls[1] = held ? 1.0f : 0.5f;
    else if (key == GameKey::Left)
        manualControls[1] = held ? 0.0f : 0.5f;
    else if (key == GameKey::Up)
        manualControls[0] = held ? 1.0f : 0.0f;
}

void RacerSystem::DrawView(const DataPack& pack, const GameCanvas& canvas, const RacerView& view) const
{
    const RacerDataPack& car = static_cast<const RacerDataPack&>(pack);
    void* const context = canvas.context;
    canvas.SetLineWidth(2.0f, context);

    // Dashed centre line: every other segment.
    for (size_t i = 1; i + 1 < centreLine.size(); i += 2)
        canvas.DrawLine(centreLine[i], centreLine[i + 1], kGrey, context);
    for (const std::vector<Vec2>* edge : {&rightEdge, &leftEdge})
    {
        for (size_t i = 0; i + 1 < edge->size(); ++i)
            canvas.DrawLine((*edge)[i], (*edge)[i + 1], kWhite, context);
    }

    if (edgesCross)
    {
        // At every crossing, the two crossing segments and a square around it, in red.
        constexpr float kMark = 2.5f;
        for (const EdgeCrossing& crossing : crossings)
        {
            for (const auto& segment : crossing.segments)
                canvas.DrawLine(segment[0], segment[1], kRed, context);
            const Vec2 at = crossing.at;
            const Vec2 corners[4] = {at + Vec2{-kMark, -kMark}, at + Vec2{kMark, -kMark}, at + Vec2{kMark, kMark},
                                     at + Vec2{-kMark, kMark}};
            for (int i = 0; i < 4; ++i)
                canvas.DrawLine(corners[i], corners[(i + 1) % 4], kRed, context);
        }
    }

    if (view.showDebug)
    {
        Vec2 nearest;
        path.DistanceTo(car.position, &nearest);
        canvas.DrawSprite(GameImage::White, nearest, 1.0f, 1.0f, 0.0f, kMagenta, context);
        canvas.DrawLine(nearest, car.position, kMagenta, context);

        const Sensors sensors = SensorsOf(car);
        float distances[5];
        for (int i = 0; i < 5; ++i)
        {
            const Vec2 d = sensors.directions[i];
            distances[i] = kSensorRange;
            RayCastTrack(sensors.origin, d, kSensorRange, &distances[i]);
            canvas.DrawLine(sensors.origin, sensors.origin + d * kSensorRange, kRed, context);
        }
        for (int i = 0; i < 5; ++i)
            canvas.DrawLine(sensors.origin, sensors.origin + sensors.directions[i] * distances[i], kGreen, context);
    }

    canvas.DrawSprite(GameImage::Car, car.position, kSpriteLength, kSpriteWidth, car.angle * kRadiansToDegrees, kWhite,
                      context);

    if (editing)
    {
        DrawEditorOverlay(canvas, view.editCursor);
    }
    else if (view.followCar)
    {
        GameCamera camera = canvas.GetCamera(context);
        camera.position = Vec2{-car.position.x, -car.position.y};
        // Turns the view so that the car points up the screen.
        camera.rotation = (90.0f - car.angle * kRadiansToDegrees) * kDegreesToRadians;
        canvas.SetCamera(camera, context);
    }
}

void RacerSystem::SetEvolving(bool on)
{
    std::lock_guard<std::mutex> lock(editMutex);
    evolving = on;
    editing = false;
    editorEnabled = !on;
}
