/*
 * Compares NetworkBatch, which runs one network per lane in a single FeedForward, with calling
 * each lane's NeuralNetwork::FeedForward in turn. The inputs are the same in both cases, and every
 * batch path the processor offers is measured. Each Fixture builds a batch and one randomly
 * weighted network per lane, and loads the batch from them. It writes the inputs straight into the
 * batch's lane inputs so both ways read the same values. Batched runs only after its lanes match
 * the scalar outputs bit for bit.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "evolver/NetworkBatch.h"

// A batch of lanes against as many one-at-a-time FeedForward calls, for each game's default
// network and a wide one, in the same run. Each reports organisms/s: one organism is one network
// run once on its inputs, so the ratio of the two rates is what the lanes gain.

namespace
{
struct Shape
{
    int32_t inputs;
    std::vector<int32_t> hidden;
    int32_t outputs;
};

const Shape kShapes[] = {
    {5, {6}, 1},       // FlappyBird
    {6, {1}, 1},       // PoleBalancer
    {4, {10}, 3},      // Snake
    {7, {10}, 2},      // Racer
    {64, {64, 64}, 8}, // a wide one
};

struct Fixture
{
    // The batch is built from a template network of the shape; laneCount comes from the batch, not
    // the shape.
    Fixture(const Shape& shape, NetworkBatchPath path)
        : batch(NeuralNetwork(shape.inputs, shape.hidden, shape.outputs), path)
    {
        std::mt19937 engine(11u);
        std::uniform_real_distribution<float> draw(-1.0f, 1.0f);
        std::vector<const NeuralNetwork*> pointers;
        // Reserving keeps emplace_back from reallocating, which would leave the pointers already
        // collected dangling.
        networks.reserve(batch.laneCount);
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            networks.emplace_back(shape.inputs, shape.hidden, shape.outputs);
            for (uint32_t i = 0; i < networks.back().weightCount; ++i)
            {
                networks.back().weights[i] = draw(engine);
            }
            for (int32_t k = 0; k < shape.inputs; ++k)
            {
                batch.LaneInputs(lane)[k] = draw(engine);
            }
            pointers.push_back(&networks.back());
        }
        // Load is given one pointer per lane, in lane order.
        batch.Load(pointers.data(), batch.laneCount);
    }

    bool OutputsAgree()
    {
        // The batch runs once, then each lane's network runs on the same lane inputs; any
        // differing bit fails.
        batch.FeedForward();
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            const float* scalar = networks[lane].FeedForward(batch.LaneInputs(lane), networks[lane].inputCount);
            if (std::memcmp(scalar, batch.LaneOutputs(lane), sizeof(float) * batch.outputCount) != 0)
            {
                return false;
            }
        }
        return true;
    }

    NetworkBatch batch;
    std::vector<NeuralNetwork> networks;
};

void Batched(benchmark::State& state, int shape, NetworkBatchPath path)
{
    // A path the processor cannot run is skipped rather than timed.
    if (!NetworkBatchPathAvailable(path))
    {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    Fixture fixture(kShapes[shape], path);
    if (!fixture.OutputsAgree())
    {
        state.SkipWithError("the batch differs from FeedForward");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.batch.FeedForward());
        benchmark::ClobberMemory();
    }
    // One organism is one lane run once, so each iteration counts laneCount organisms.
    state.counters["organisms/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * fixture.batch.laneCount, benchmark::Counter::kIsRate);
}

void OneAtATime(benchmark::State& state, int shape)
{
    // The best path is used only to build the fixture, so the lane count and inputs match Batched;
    // the timing itself uses the scalar networks.
    Fixture fixture(kShapes[shape], BestNetworkBatchPath());
    for (auto _ : state)
    {
        for (uint32_t lane = 0; lane < fixture.batch.laneCount; ++lane)
        {
            NeuralNetwork& network = fixture.networks[lane];
            benchmark::DoNotOptimize(network.FeedForward(fixture.batch.LaneInputs(lane), network.inputCount));
        }
        benchmark::ClobberMemory();
    }
    state.counters["organisms/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * fixture.batch.laneCount, benchmark::Counter::kIsRate);
}

void Register()
{
    // Names must stay in kShapes order, since the loop passes their index as the shape.
    const char* names[] = {"FlappyBird_5_6_1", "PoleBalancer_6_1_1", "Snake_4_10_3", "Racer_7_10_2",
                           "Wide_64_64_64_8"};
    for (int shape = 0; shape < static_cast<int>(std::size(names)); ++shape)
    {
        const std::string name = names[shape];
        benchmark::RegisterBenchmark(("OneAtATime/" + name).c_str(), OneAtATime, shape);
        benchmark::RegisterBenchmark(("Batched/" + name).c_str(), Batched, shape, BestNetworkBatchPath());
        // Avx2 gets its own entry only when it is available and is not already the best path, so
        // the same path is not registered twice.
        if (BestNetworkBatchPath() != NetworkBatchPath::Avx2 && NetworkBatchPathAvailable(NetworkBatchPath::Avx2))
        {
            benchmark::RegisterBenchmark(("BatchedAvx2/" + name).c_str(), Batched, shape, NetworkBatchPath::Avx2);
        }
        benchmark::RegisterBenchmark(("BatchedPortable/" + name).c_str(), Batched, shape,
                                     NetworkBatchPath::Portable);
    }
}

// Running Register in a static initializer registers the benchmarks before the benchmark main
// starts.
const bool kRegistered = (Register(), true);
} // namespace
