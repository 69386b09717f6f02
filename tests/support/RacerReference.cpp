#include "support/RacerReference.h"

bool RayHitsPolyline(const std::vector<Vec2>& polyline, Vec2 origin, Vec2 direction, float maxLength,
                     float* distance)
{
    float best = maxLength;
    bool hit = false;
    for (size_t i = 0; i + 1 < polyline.size(); ++i)
        hit = RaySegmentHit(origin, direction, polyline[i], polyline[i + 1], best) || hit;
    if (distance)
        *distance = best;
    return hit;
}

bool RayCastTrackLinear(const RacerSystem& racer, Vec2 origin, Vec2 direction, float maxLength, float* distance)
{
    if (!distance)
        return RayHitsPolyline(racer.rightEdge, origin, direction, maxLength) ||
               RayHitsPolyline(racer.leftEdge, origin, direction, maxLength);
    if (!RayHitsPolyline(racer.rightEdge, origin, direction, maxLength, distance))
        return RayHitsPolyline(racer.leftEdge, origin, direction, maxLength, distance);
    float left = maxLength;
    RayHitsPolyline(racer.leftEdge, origin, direction, maxLength, &left);
    if (left < *distance)
        *distance = left;
    return true;
}

int NearestCentreIndexLinear(const RacerSystem& racer, Vec2 position)
{
    const std::vector<Vec2>& centre = racer.centreLine;
    int best = 0;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < centre.size(); ++i)
    {
        const float dx = centre[i].x - position.x;
        const float dy = centre[i].y - position.y;
        const float d = dx * dx + dy * dy;
        if (i == 0 || d < bestDistance) // strictly nearer: the start point beats its closing copy
        {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool BodyTouchesTrackLinear(const RacerSystem& racer, const RacerSystem::CarBody& body)
{
    auto side = [&](Vec2 origin, Vec2 direction, float length) {
        return RayHitsPolyline(racer.rightEdge, origin, direction, length) ||
               RayHitsPolyline(racer.leftEdge, origin, direction, length);
    };
    return side(body.rearLeft, body.along, RacerSystem::kBodyLength) ||
           side(body.rearRight, body.along, RacerSystem::kBodyLength) ||
           side(body.rearLeft, body.across, RacerSystem::kBodyWidth) ||
           side(body.frontLeft, body.across, RacerSystem::kBodyWidth);
}

void StepReference(const RacerSystem& racer, GameSystem::DataPack& pack, const float* outputs, float& fitness,
                   bool& running)
{
    RacerSystem::RacerDataPack& car = static_cast<RacerSystem::RacerDataPack&>(pack);
    const RacerSystem::CarBody body = RacerSystem::Drive(car, outputs, running);
    if (BodyTouchesTrackLinear(racer, body))
        running = false;
    fitness = racer.LapFitness(NearestCentreIndexLinear(racer, car.position), fitness);
}

void WriteInputsReference(const RacerSystem& racer, const GameSystem::DataPack& pack, float* inputs)
{
    // The speeds need no track; only the five sensor distances are measured again.
    racer.WriteInputs(pack, inputs);
    const RacerSystem::Sensors sensors = RacerSystem::SensorsOf(static_cast<const RacerSystem::RacerDataPack&>(pack));
    for (int i = 0; i < 5; ++i)
    {
        float distance = RacerSystem::kSensorRange;
        RayCastTrackLinear(racer, sensors.origin, sensors.directions[i], RacerSystem::kSensorRange, &distance);
        inputs[i] = distance;
    }
}
