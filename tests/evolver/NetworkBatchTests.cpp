#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "evolver/NetworkBatch.h"
#include "support/AllocationCount.h"

namespace
{
struct Topology
{
    const char* name;
    int32_t inputs;
    std::vector<int32_t> hidden;
    int32_t outputs;
};

// The games' default networks, then shapes that reach every block size of a layer, a layer of one,
// no hidden layer, and the widest layers the settings allow.
const std::vector<Topology> kTopologies = {
    {"FlappyBird 5-[6]-1", 5, {6}, 1},
    {"PoleBalancer 6-[1]-1", 6, {1}, 1},
    {"Snake 4-[10]-3", 4, {10}, 3},
    {"Racer 7-[10]-2", 7, {10}, 2},
    {"64-[64,64]-8", 64, {64, 64}, 8},
    {"1-[1]-1", 1, {1}, 1},
    {"3-[]-5", 3, {}, 5},
    {"2-[15,17,1,9]-7", 2, {15, 17, 1, 9}, 7},
    {"100-[100,100]-100", 100, {100, 100}, 100},
};

std::vector<NetworkBatchPath> AvailablePaths()
{
    std::vector<NetworkBatchPath> paths;
    for (NetworkBatchPath path : {NetworkBatchPath::Portable, NetworkBatchPath::Avx2, NetworkBatchPath::Avx512})
    {
        if (NetworkBatchPathAvailable(path))
        {
            paths.push_back(path);
        }
    }
    return paths;
}

std::string PathTrace(NetworkBatchPath path)
{
    return path == NetworkBatchPath::Portable ? "portable" : path == NetworkBatchPath::Avx2 ? "AVX2" : "AVX-512";
}

// Floats of every size: a uniform draw in [-1, 1] scaled by 2^e, e drawn in [minExponent,
// maxExponent]. Wide ranges give sums far past where the exponential overflows or underflows.
struct Draws
{
    const char* name;
    int minExponent;
    int maxExponent;
};

const Draws kDraws[] = {
    {"unit", 0, 0},
    {"large", 3, 8},
    {"tiny to huge", -40, 20},
};

float Draw(std::mt19937& engine, const Draws& draws)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(draws.minExponent, draws.maxExponent);
    return std::ldexp(unit(engine), exponent(engine));
}

std::vector<NeuralNetwork> RandomNetworks(const Topology& topology, size_t count, const Draws& draws,
                                          std::mt19937& engine)
{
    std::vector<NeuralNetwork> networks;
    for (size_t i = 0; i < count; ++i)
    {
        networks.emplace_back(topology.inputs, topology.hidden, topology.outputs);
        for (uint32_t g = 0; g < networks.back().weightCount; ++g)
        {
            networks.back().weights[g] = Draw(engine, draws);
        }
    }
    return networks;
}

void WriteRandomInputs(NetworkBatch& batch, uint32_t lane, const Draws& draws, std::mt19937& engine)
{
    for (int32_t k = 0; k < batch.inputCount; ++k)
    {
        batch.LaneInputs(lane)[k] = Draw(engine, draws);
    }
}

// The scalar network's outputs on the inputs lane holds, as bits.
std::vector<float> ScalarOutputs(NeuralNetwork& network, NetworkBatch& batch, uint32_t lane)
{
    const float* outputs = network.FeedForward(batch.LaneInputs(lane), network.inputCount);
    return std::vector<float>(outputs, outputs + network.GetOutputCount());
}

void ExpectSameBits(const std::vector<float>& expected, const float* actual)
{
    ASSERT_EQ(std::memcmp(expected.data(), actual, sizeof(float) * expected.size()), 0)
        << "first output: expected " << expected[0] << ", got " << actual[0];
}

std::vector<const NeuralNetwork*> Pointers(const std::vector<NeuralNetwork>& networks)
{
    std::vector<const NeuralNetwork*> pointers;
    for (const NeuralNetwork& network : networks)
    {
        pointers.push_back(&network);
    }
    return pointers;
}

// Every lane gives its own network's FeedForward bit for bit, on every topology, path and range of
// values, over several calls on new inputs (nothing of a call leaks into the next).
TEST(NetworkBatchFeedForward, EveryLaneEqualsTheScalarNetworkBitForBit)
{
    uint32_t seed = 1;
    for (NetworkBatchPath path : AvailablePaths())
    {
        for (const Topology& topology : kTopologies)
        {
            for (const Draws& draws : kDraws)
            {
                SCOPED_TRACE(PathTrace(path) + ", " + topology.name + ", " + draws.name);
                std::mt19937 engine(seed++);
                NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs), path);
                std::vector<NeuralNetwork> networks = RandomNetworks(topology, batch.laneCount, draws, engine);
                batch.Load(Pointers(networks).data(), batch.laneCount);
                for (int call = 0; call < 3; ++call)
                {
                    for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
                    {
                        WriteRandomInputs(batch, lane, draws, engine);
                    }
                    const float* outputs = batch.FeedForward();
                    for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
                    {
                        SCOPED_TRACE("call " + std::to_string(call) + ", lane " + std::to_string(lane));
                        ASSERT_EQ(batch.LaneOutputs(lane), outputs + lane * batch.outputCount);
                        ExpectSameBits(ScalarOutputs(networks[lane], batch, lane), batch.LaneOutputs(lane));
                    }
                }
            }
        }
    }
}

// Inputs the exponential treats apart reach every layer: infinities, NaN and sums at the edge of
// overflow give the scalar bits too.
TEST(NetworkBatchFeedForward, MatchesTheScalarNetworkOnInfinitiesAndNaN)
{
    const float extremes[] = {95.0f, -95.0f, 88.0f, -104.0f, 1e30f, INFINITY, -INFINITY, NAN};
    const Topology topologies[] = {kTopologies[0], kTopologies[4], kTopologies[7]};
    uint32_t seed = 100;
    for (NetworkBatchPath path : AvailablePaths())
    {
        for (const Topology& topology : topologies)
        {
            SCOPED_TRACE(PathTrace(path) + ", " + topology.name);
            std::mt19937 engine(seed++);
            NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs), path);
            std::vector<NeuralNetwork> networks = RandomNetworks(topology, batch.laneCount, kDraws[0], engine);
            batch.Load(Pointers(networks).data(), batch.laneCount);
            // One extreme input per lane, the others ordinary, so the lanes disagree on which
            // branch the exponential takes.
            for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
            {
                WriteRandomInputs(batch, lane, kDraws[0], engine);
                batch.LaneInputs(lane)[lane % topology.inputs] = extremes[lane % std::size(extremes)];
            }
            batch.FeedForward();
            for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
            {
                SCOPED_TRACE("lane " + std::to_string(lane));
                ExpectSameBits(ScalarOutputs(networks[lane], batch, lane), batch.LaneOutputs(lane));
            }
        }
    }
}

// The last organisms of a generation fill only some lanes: those lanes are exact and the rest run
// a copy of the first network, whatever the batch held before.
TEST(NetworkBatchLoad, APartialBatchGivesTheLoadedLanesAndCopiesTheFirstIntoTheRest)
{
    const Topology& topology = kTopologies[2];
    uint32_t seed = 300;
    for (NetworkBatchPath path : AvailablePaths())
    {
        const uint32_t lanes = NetworkBatchLaneCount(path);
        for (uint32_t count : {1u, 3u, lanes - 1})
        {
            SCOPED_TRACE(PathTrace(path) + ", " + std::to_string(count) + " networks");
            std::mt19937 engine(seed++);
            NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs), path);
            // A full generation first, so that the partial load must replace what the lanes held.
            const std::vector<NeuralNetwork> earlier = RandomNetworks(topology, lanes, kDraws[0], engine);
            batch.Load(Pointers(earlier).data(), lanes);
            std::vector<NeuralNetwork> networks = RandomNetworks(topology, count, kDraws[0], engine);
            batch.Load(Pointers(networks).data(), count);
            for (uint32_t lane = 0; lane < lanes; ++lane)
            {
                WriteRandomInputs(batch, lane, kDraws[0], engine);
            }
            batch.FeedForward();
            for (uint32_t lane = 0; lane < lanes; ++lane)
            {
                SCOPED_TRACE("lane " + std::to_string(lane));
                NeuralNetwork& expected = lane < count ? networks[lane] : networks[0];
                ExpectSameBits(ScalarOutputs(expected, batch, lane), batch.LaneOutputs(lane));
            }
        }
    }
}

// Refilling one lane (a finished episode handing its lane to the next organism) changes that lane
// only; genes from a weight matrix give the same lanes as the networks holding them.
TEST(NetworkBatchLoad, OneLaneAndWeightRowsLoadWhatTheNetworksHold)
{
    const Topology& topology = kTopologies[3];
    std::mt19937 engine(400);
    for (NetworkBatchPath path : AvailablePaths())
    {
        SCOPED_TRACE(PathTrace(path));
        NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs), path);
        std::vector<NeuralNetwork> networks = RandomNetworks(topology, batch.laneCount + 1, kDraws[1], engine);
        std::vector<float> rows;
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            rows.insert(rows.end(), networks[lane].weights, networks[lane].weights + batch.weightCount);
        }
        batch.Load(rows.data(), batch.laneCount);
        const uint32_t refilled = batch.laneCount / 2;
        batch.LoadLane(refilled, networks[batch.laneCount]);
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            WriteRandomInputs(batch, lane, kDraws[0], engine);
        }
        batch.FeedForward();
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            SCOPED_TRACE("lane " + std::to_string(lane));
            NeuralNetwork& expected = networks[lane == refilled ? batch.laneCount : lane];
            ExpectSameBits(ScalarOutputs(expected, batch, lane), batch.LaneOutputs(lane));
        }
    }
}

// Loading a generation's organisms and running their steps happen in the episode loop: neither
// may allocate.
TEST(NetworkBatchFeedForward, LoadingAndRunningAllocateNothing)
{
    const Topology& topology = kTopologies[4];
    std::mt19937 engine(600);
    for (NetworkBatchPath path : AvailablePaths())
    {
        SCOPED_TRACE(PathTrace(path));
        NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs), path);
        const std::vector<NeuralNetwork> networks = RandomNetworks(topology, batch.laneCount, kDraws[0], engine);
        const std::vector<const NeuralNetwork*> pointers = Pointers(networks);
        for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
        {
            WriteRandomInputs(batch, lane, kDraws[0], engine);
        }
        AllocationCounter::allocations = 0;
        AllocationCounter::counting = true;
        batch.Load(pointers.data(), batch.laneCount);
        batch.LoadLane(0, networks[1]);
        batch.Load(networks[0].weights, 1);
        batch.FeedForward();
        batch.FeedForward();
        AllocationCounter::counting = false;
        EXPECT_EQ(AllocationCounter::allocations, 0);
    }
}

std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    return "";
}

// Wrong loads are refused with a message and leave every lane as it was.
TEST(NetworkBatchLoad, RefusesWhatDoesNotFitAndKeepsTheLanes)
{
    const Topology& topology = kTopologies[0];
    std::mt19937 engine(500);
    NetworkBatch batch(NeuralNetwork(topology.inputs, topology.hidden, topology.outputs));
    std::vector<NeuralNetwork> networks = RandomNetworks(topology, batch.laneCount + 1, kDraws[0], engine);
    batch.Load(Pointers(networks).data(), batch.laneCount);

    // Each differs from 5-[6]-1 in one place: a hidden width, the inputs, the outputs, a layer more.
    std::vector<NeuralNetwork> strangers;
    strangers.emplace_back(5, std::vector<int32_t>{7}, 1);
    strangers.emplace_back(4, std::vector<int32_t>{6}, 1);
    strangers.emplace_back(5, std::vector<int32_t>{6}, 2);
    strangers.emplace_back(5, std::vector<int32_t>{6, 1}, 1);
    for (NeuralNetwork& stranger : strangers)
    {
        std::vector<const NeuralNetwork*> mixed = Pointers(networks);
        mixed[1] = &stranger;
        EXPECT_EQ(ErrorOf([&] { batch.Load(mixed.data(), 2); }), "Network 1 has another topology than the batch");
        EXPECT_EQ(ErrorOf([&] { batch.LoadLane(0, stranger); }),
                  "A network of another topology cannot join this batch");
    }
    const std::string range = "A batch loads 1 to " + std::to_string(batch.laneCount) + " networks, not ";
    EXPECT_EQ(ErrorOf([&] { batch.Load(Pointers(networks).data(), 0); }), range + "0");
    EXPECT_EQ(ErrorOf([&] { batch.Load(Pointers(networks).data(), batch.laneCount + 1); }),
              range + std::to_string(batch.laneCount + 1));
    EXPECT_EQ(ErrorOf([&] { batch.Load(networks[0].weights, batch.laneCount + 1); }),
              range + std::to_string(batch.laneCount + 1));
    EXPECT_EQ(ErrorOf([&] { batch.LoadLane(batch.laneCount, networks[0]); }),
              "Lane " + std::to_string(batch.laneCount) + " is out of range: a batch has lanes 0 to " +
                  std::to_string(batch.laneCount - 1));

    for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
    {
        WriteRandomInputs(batch, lane, kDraws[0], engine);
    }
    batch.FeedForward();
    for (uint32_t lane = 0; lane < batch.laneCount; ++lane)
    {
        SCOPED_TRACE("lane " + std::to_string(lane));
        ExpectSameBits(ScalarOutputs(networks[lane], batch, lane), batch.LaneOutputs(lane));
    }
}

TEST(NetworkBatchConstruction, RefusesAnEmptyNetwork)
{
    EXPECT_EQ(ErrorOf([] { NetworkBatch batch{NeuralNetwork()}; }),
              "A network batch needs a network with layers, not an empty one");
}

TEST(NetworkBatchConstruction, RefusesAPathThisProcessorLacks)
{
    bool anyMissing = false;
    for (NetworkBatchPath path : {NetworkBatchPath::Avx2, NetworkBatchPath::Avx512})
    {
        if (!NetworkBatchPathAvailable(path))
        {
            anyMissing = true;
            EXPECT_EQ(ErrorOf([path] { NetworkBatch batch(NeuralNetwork(1, {}, 1), path); }),
                      "This processor cannot run the " + PathTrace(path) + " network batch path");
        }
    }
    if (!anyMissing)
    {
        GTEST_SKIP() << "this processor runs every path";
    }
}
} // namespace
