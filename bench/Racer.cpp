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

// Runs measure once an iteration on the next of 4096 realistic poses, in turn, and counts the
// iterations as items.
template <typename Measure>
void OverPoses(benchmark::State& state, const RacerSystem& racer, Measure measure)
{
    const std::vector<Pose> poses = RealisticPoses(racer, 4096);
    size_t next = 0;
    for (auto _ : state)
    {
        const Pose& pose = poses[next];
        next = (next + 1) % poses.size();
        measure(pose);
    }
    state.SetItemsProcessed(state.iterations());
}

template <bool kLinear>
void RacerStepAndInputs(benchmark::State& state)
{
    RacerSystem racer;
    Pack pack;
    float inputs[7];
    OverPoses(state, racer, [&](const Pose& pose) {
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
    });
}

template <bool kLinear>
void RacerSensorRay(benchmark::State& state)
{
    RacerSystem racer;
    OverPoses(state, racer, [&](const Pose& pose) {
        const Pack& car = pose.pack;
        const Vec2 direction{std::cos(car.angle + 0.7853982f), std::sin(car.angle + 0.7853982f)};
        float distance = 0.0f;
        const bool hit = kLinear ? RayCastTrackLinear(racer, car.position, direction, 13.0f, &distance)
                                 : racer.RayCastTrack(car.position, direction, 13.0f, &distance);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(distance);
    });
}

template <bool kLinear>
void RacerNearestCentrePoint(benchmark::State& state)
{
    RacerSystem racer;
    OverPoses(state, racer, [&](const Pose& pose) {
        const int index = kLinear ? NearestCentreIndexLinear(racer, pose.pack.position)
                                  : racer.NearestCentreIndex(pose.pack.position);
        benchmark::DoNotOptimize(index);
    });
}
} // namespace

BENCHMARK_TEMPLATE(RacerStepAndInputs, false)->Name("RacerStepAndInputs/fast");
BENCHMARK_TEMPLATE(RacerStepAndInputs, true)->Name("RacerStepAndInputs/linear");
BENCHMARK_TEMPLATE(RacerSensorRay, false)->Name("RacerSensorRay/fast");
BENCHMARK_TEMPLATE(RacerSensorRay, true)->Name("RacerSensorRay/linear");
BENCHMARK_TEMPLATE(RacerNearestCentrePoint, false)->Name("RacerNearestCentrePoint/fast");
BENCHMARK_TEMPLATE(RacerNearestCentrePoint, true)->Name("RacerNearestCentrePoint/linear");
