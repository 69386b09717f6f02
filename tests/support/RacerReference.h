#pragma once

#include <vector>

#include "games/RacerSystem.h"

// The racer's track queries answered by literal linear scans of the sampled polylines: the
// reference that the grid-accelerated queries of RacerSystem and TrackGrid must equal bit for
// bit. Only tests and benchmarks use it; the game itself has the one fast path.

// The ray-segment test of the track: with a unit direction, whether the ray from origin meets
// segment a-b at a distance t with 0 < t <= best; if so best = t. Parallel pairs
// (|cross| <= 0.00001) never hit.
inline bool RaySegmentHit(Vec2 origin, Vec2 direction, Vec2 a, Vec2 b, float& best)
{
    const float sx = b.x - a.x;
    const float sy = b.y - a.y;
    const float wx = origin.x - a.x;
    const float wy = origin.y - a.y;
    const float c = direction.x * sy - direction.y * sx;
    if ((c < 0.0f ? -c : c) <= 0.00001f)
        return false;
    const float t = (sx * wy - sy * wx) / c;
    const float v = (direction.x * wy - direction.y * wx) / c;
    if (t > 0.0f && t <= best && v >= 0.0f && v <= 1.0f)
    {
        best = t;
        return true;
    }
    return false;
}

// Whether the ray from origin along the unit direction meets the polyline (consecutive points,
// no wrap) within maxLength; distance gets the nearest hit, or maxLength when there is none.
// A ray that starts on a segment does not hit it; a segment parallel to the ray is never hit.
bool RayHitsPolyline(const std::vector<Vec2>& polyline, Vec2 origin, Vec2 direction, float maxLength,
                     float* distance = nullptr);

// RacerSystem::RayCastTrack by scanning the right edge, then the left one.
bool RayCastTrackLinear(const RacerSystem& racer, Vec2 origin, Vec2 direction, float maxLength,
                        float* distance = nullptr);
// RacerSystem::NearestCentreIndex by scanning the centre line: the first strict minimum.
int NearestCentreIndexLinear(const RacerSystem& racer, Vec2 position);
// RacerSystem::BodyTouchesTrack by scanning both edges along each side of the body.
bool BodyTouchesTrackLinear(const RacerSystem& racer, const RacerSystem::CarBody& body);

// RacerSystem::FindEdgeCrossing by comparing every pair of edge segments, right-right,
// right-left, left-left, each by ascending index: the crossings with their two segments in that
// order, at most RacerSystem::kMaxCrossings of them.
std::vector<RacerSystem::EdgeCrossing> EdgeCrossingsPairwise(const RacerSystem& racer);

// Step and WriteInputs of the racer with every track query answered by the scans above; the
// car's own movement and its speed inputs are the game's.
void StepReference(const RacerSystem& racer, GameSystem::DataPack& pack, const float* outputs, float& fitness,
                   bool& running);
void WriteInputsReference(const RacerSystem& racer, const GameSystem::DataPack& pack, float* inputs);
