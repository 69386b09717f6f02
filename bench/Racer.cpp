#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "games/MinStdRandom.h"
#include "games/RacerSystem.h"
#include "support/RacerReference.h"

// Racer steps on the default track, answered by the grids (fast) and by the literal linear
// scans of the polylines (linear), over the same poses and outputs in the same run.

namespace
{
using Pack = RacerSystem::RacerDataPack;

struct Pose
{
    Pack pack;
    float outputs[2];
    float fitness;
};

// Cars on the road as a network drives them: within the road's width of the centre line,
// heading roughly along the track at up to 25 units per second, with random outputs.
std::vector<Pose> RealisticPoses(const RacerSystem& racer, int count)
{
    MinStdRandom rng(4242u);
    std::vector<Pose> poses(count);
    const std::vector<Vec2>& centre = racer.centreLine;
    for (Pose& pose : poses)
    {
        const uint32_t i = rng.UniformInt(0, static_cast<uint32_t>(centre.size() - 2));
        const Vec2 here = centre[i];
        const Vec2 next = centre[i + 1];
        const float heading = std::atan2(next.y - here.y, next.x - here.x);
        const float across = (rng.UniformFloat() * 2.0f - 1.0f) * (racer.trackRadius - 2.0f);
        pose.pack.position = Vec2{here.x - std::sin(heading) * across, here.y + std::cos(heading) * across};
        pose.pack.angle = heading + (rng.UniformFloat() - 0.5f) * 0.8f;
        const float speed = rng.UniformFloat() * 25.0f;
        pose.pack.velocity = Vec2{std::cos(pose.pack.angle) * speed, std::sin(pose.pack.angle) * speed};
        pose.outputs[0] = rng.UniformFloat();
        pose.outputs[1] = rng.UniformFloat();
        pose.fitness = static_cast<float>(i) / static_cast<float>(centre.size());
    }
    return poses;
}

// The one benchmark body: a Measure (made once, so it may keep scratch) is run once an iteration
// on the next of 4096 realistic poses, in turn, and the iterations count as items. Each measure
// takes kLinear: the literal scans when true, the grids when false.
template <typename Measure>
void OverPoses(benchmark::State& state)
{
    RacerSystem racer;
    Measure measure;
    const std::vector<Pose> poses = RealisticPoses(racer, 4096);
    size_t next = 0;
    for (auto _ : state)
    {
        const Pose& pose = poses[next];
        next = (next + 1) % poses.size();
        measure(racer, pose);
    }
    state.SetItemsProcessed(state.iterations());
}

template <bool kLinear>
struct StepAndInputs
{
    Pack pack;
    float inputs[7];

    void operator()(const RacerSystem& racer, const Pose& pose)
    {
        racer.CopyPack(pack, pose.pack);
        float fitness = pose.fitness;
        bool running = true;
        if (kLinear)
        {
            StepReference(racer, pack, pose.outputs, fitness, running);
            WriteInputsReference(racer, pack, inputs);
        }
        else
        {
            racer.Step(pack, pose.outputs, fitness, running);
            racer.WriteInputs(pack, inputs);
        }
        benchmark::DoNotOptimize(inputs);
        benchmark::DoNotOptimize(fitness);
        benchmark::DoNotOptimize(running);
    }
};

// The sensor 45 degrees to the left of the heading.
template <bool kLinear>
struct SensorRay
{
    void operator()(const RacerSystem& racer, const Pose& pose) const
    {
        const float angle = pose.pack.angle + RacerSystem::kSensorAngle;
        const Vec2 direction{std::cos(angle), std::sin(angle)};
        const Vec2 origin = pose.pack.position;
        float distance = 0.0f;
        const bool hit = kLinear ? RayCastTrackLinear(racer, origin, direction, RacerSystem::kSensorRange, &distance)
                                 : racer.RayCastTrack(origin, direction, RacerSystem::kSensorRange, &distance);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(distance);
    }
};

template <bool kLinear>
struct NearestCentrePoint
{
    void operator()(const RacerSystem& racer, const Pose& pose) const
    {
        const Vec2 position = pose.pack.position;
        const int index = kLinear ? NearestCentreIndexLinear(racer, position) : racer.NearestCentreIndex(position);
        benchmark::DoNotOptimize(index);
    }
};
} // namespace

BENCHMARK_TEMPLATE(OverPoses, StepAndInputs<false>)->Name("RacerStepAndInputs/fast");
BENCHMARK_TEMPLATE(OverPoses, StepAndInputs<true>)->Name("RacerStepAndInputs/linear");
BENCHMARK_TEMPLATE(OverPoses, SensorRay<false>)->Name("RacerSensorRay/fast");
BENCHMARK_TEMPLATE(OverPoses, SensorRay<true>)->Name("RacerSensorRay/linear");
BENCHMARK_TEMPLATE(OverPoses, NearestCentrePoint<false>)->Name("RacerNearestCentrePoint/fast");
BENCHMARK_TEMPLATE(OverPoses, NearestCentrePoint<true>)->Name("RacerNearestCentrePoint/linear");
