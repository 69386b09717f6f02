/*
 * Answers the racer's track queries by scanning every segment with RaySegmentHit. RayHitsPolyline
 * serves as the base for the ray cast, the body contact test and the five sensor distances.
 * StepReference and WriteInputsReference combine these scans with the game's own Drive, LapFitness
 * and WriteInputs. EdgeCrossingsPairwise tests segment pairs after a bounding-box reject.
 */
#include "support/RacerReference.h"
#include <algorithm>

bool RayHitsPolyline(const std::vector<Vec2>& polyline, Vec2 origin, Vec2 direction, float maxLength,
                     float* distance)
{
    // Because RaySegmentHit only accepts t <= best and then lowers best to t, best ends as the
    // nearest hit, or maxLength when nothing is hit.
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
    // When no distance is wanted, any hit is enough, so the left edge is only scanned if the right
    // one misses.
    if (!distance)
        return RayHitsPolyline(racer.rightEdge, origin, direction, maxLength) ||
               RayHitsPolyline(racer.leftEdge, origin, direction, maxLength);
    if (!RayHitsPolyline(racer.rightEdge, origin, direction, maxLength, distance))
        return RayHitsPolyline(racer.leftEdge, origin, direction, maxLength, distance);
    // The left scan uses its own variable because a miss writes maxLength; passed straight into
    // *distance, it would erase the right edge's hit.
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
    // The starting value is never compared, since i == 0 always takes the first point; an empty
    // centre line returns 0.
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
    // Two rays run the length from the rear corners and two run across from rearLeft and
    // frontLeft, so together they trace the body's four sides.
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
    // The previous fitness is passed in, and it is updated even on the step where a crash has just
    // set running to false.
    fitness = racer.LapFitness(NearestCentreIndexLinear(racer, car.position), fitness);
}

void WriteInputsReference(const RacerSystem& racer, const GameSystem::DataPack& pack, float* inputs)
{
    // The speeds need no track; only the five sensor distances are measured again.
    racer.WriteInputs(pack, inputs);
    // WriteInputs has already filled every input; only the first five are overwritten, and a
    // sensor with no hit reads kSensorRange.
    const RacerSystem::Sensors sensors = RacerSystem::SensorsOf(static_cast<const RacerSystem::RacerDataPack&>(pack));
    for (int i = 0; i < 5; ++i)
    {
        float distance = RacerSystem::kSensorRange;
        RayCastTrackLinear(racer, sensors.origin, sensors.directions[i], RacerSystem::kSensorRange, &distance);
        inputs[i] = distance;
    }
}

std::vector<RacerSystem::EdgeCrossing> EdgeCrossingsPairwise(const RacerSystem& racer)
{
    std::vector<RacerSystem::EdgeCrossing> crossings;
    const std::vector<Vec2>* edges[2] = {&racer.rightEdge, &racer.leftEdge};
    // This is the number of samples spanning twice the track radius, plus 2; for example, radius
    // 10 with spacing 0.5 gives 42. Same-edge segments closer together than this are not compared.
    const size_t shortLoop = static_cast<size_t>(2.0f * racer.trackRadius / RacerSystem::kSampleSpacing) + 2;
    for (int first = 0; first < 2; ++first)
    {
        const std::vector<Vec2>& a = *edges[first];
        for (int second = first; second < 2; ++second)
        {
            const std::vector<Vec2>& b = *edges[second];
            for (size_t i = 0; i + 1 < a.size(); ++i)
            {
                const Vec2 p = a[i];
                const Vec2 q = a[i + 1];
                const float minX = std::min(p.x, q.x), maxX = std::max(p.x, q.x);
                const float minY = std::min(p.y, q.y), maxY = std::max(p.y, q.y);
                // On the same edge, j starts shortLoop past i, so each pair is tested once and
                // close neighbours are skipped.
                for (size_t j = first == second ? i + shortLoop : 0; j + 1 < b.size(); ++j)
                {
                    // Also skips same-edge pairs whose gap, counted from the far end ((b.size() -
                    // 1) - (j - i)), is under shortLoop.
                    if (first == second && (b.size() - 1) - (j - i) < shortLoop)
                        continue;
                    const Vec2 r = b[j];
                    const Vec2 s = b[j + 1];
                    // A cheap bounding-box reject before the exact crossing test.
                    if (std::max(r.x, s.x) < minX || std::min(r.x, s.x) > maxX || std::max(r.y, s.y) < minY ||
                        std::min(r.y, s.y) > maxY)
                        continue;
                    Vec2 at;
                    if (RacerSystem::EdgeSegmentsCross(p, q, r, s, at))
                    {
                        crossings.push_back(RacerSystem::EdgeCrossing{at, {{p, q}, {r, s}}});
                        if (crossings.size() == RacerSystem::kMaxCrossings)
                            return crossings;
                    }
                }
            }
        }
    }
    return crossings;
}
