// The episode contract of GameSystem, checked on every game of the game table: what the
// evolver, the session and the worker threads rely on, whatever the game's own rules are.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "evolver/NeuralNetwork.h"
#include "games/MinStdRandom.h"
#include "session/GameTable.h"

// Every allocation of this test program is counted while a test measures.
#include "support/AllocationCounter.h"

namespace
{
constexpr uint32_t kStartSeed = 7;
constexpr int kMaxSteps = 3000;   // one minute of game time
constexpr int kPolicies = 32;     // episodes per trace, each under its own policy

uint64_t Mix(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// A fixed policy of the game's shape: a network with weights drawn from seed in [-3, 3], so
// that the outputs follow what the game shows it; with noise, outputs drawn from seed each step
// instead, which keeps some episodes going where a small random network gives up at once.
class Policy
{
public:
    Policy(const GameSystem& game, uint32_t seed, bool noise)
        : network(game.GetInputCount(), {game.GetDefaultHiddenNodes()}, game.GetOutputCount()),
          random(seed), noise(noise), outputs(game.GetOutputCount())
    {
        for (uint32_t w = 0; w < network.weightCount; ++w)
            network.weights[w] = random.UniformFloat() * 6.0f - 3.0f;
    }

    // The outputs for inputs, GetOutputCount() floats owned by the policy.
    const float* Act(const float* inputs, int inputCount)
    {
        const float* result = network.FeedForward(inputs, inputCount);
        for (size_t i = 0; i < outputs.size(); ++i)
            outputs[i] = noise ? random.UniformFloat() : result[i];
        return outputs.data();
    }

private:
    NeuralNetwork network;
    MinStdRandom random;
    bool noise;
    std::vector<float> outputs;
};

// One episode as the evolver plays it, with what it left behind.
struct Episode
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a over every step's inputs, outputs, fitness, running
    int steps = 0;
    float fitness = 0.0f;
    bool inputsFinite = true;
    long allocations = 0;                    // made by Step and WriteInputs
};

// Plays from pack (already started) for at most maxSteps steps. Only Step and WriteInputs are
// measured for allocations; the policy is not the game's.
Episode Play(const GameSystem& game, GameSystem::DataPack& pack, Policy& policy, int maxSteps,
             float fitness = 0.0f)
{
    Episode episode;
    episode.fitness = fitness;
    const int inputCount = game.GetInputCount();
    const int outputCount = game.GetOutputCount();
    std::vector<float> inputs(inputCount);
    std::vector<float> outputs(outputCount); // exactly the declared count: a sanitizer sees more
    bool running = true;
    AllocationCounter::allocations = 0;
    AllocationCounter::counting = true;
    game.WriteInputs(pack, inputs.data());
    AllocationCounter::counting = false;
    while (running && episode.steps < maxSteps)
    {
        for (float input : inputs)
            episode.inputsFinite = episode.inputsFinite && std::isfinite(input);
        std::memcpy(outputs.data(), policy.Act(inputs.data(), inputCount), sizeof(float) * outputCount);
        AllocationCounter::counting = true;
        game.Step(pack, outputs.data(), episode.fitness, running);
        game.WriteInputs(pack, inputs.data());
        AllocationCounter::counting = false;
        ++episode.steps;
        episode.hash = Mix(episode.hash, inputs.data(), sizeof(float) * inputCount);
        episode.hash = Mix(episode.hash, outputs.data(), sizeof(float) * outputCount);
        episode.hash = Mix(episode.hash, &episode.fitness, sizeof(float));
        episode.hash = Mix(episode.hash, &running, sizeof(bool));
    }
    episode.allocations = AllocationCounter::allocations;
    return episode;
}

// The whole trace of a game: a fresh game, its start state from kStartSeed, then one episode
// from the start pack under each of the kPolicies policies.
struct Trace
{
    uint64_t hash = 14695981039346656037ull;
    std::vector<int> steps;
    std::vector<float> fitness;
};

Trace TraceOf(const GameEntry& entry)
{
    std::unique_ptr<GameSystem> game = entry.create();
    MinStdRandom rng(kStartSeed);
    game->ResetStartState(rng);
    std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
    Trace trace;
    for (uint32_t p = 0; p < kPolicies; ++p)
    {
        Policy policy(*game, 100 + p, p % 2 == 1);
        game->CopyPack(*pack, game->GetStartPack());
        const Episode episode = Play(*game, *pack, policy, kMaxSteps);
        trace.hash = Mix(trace.hash, &episode.hash, sizeof(episode.hash));
        trace.steps.push_back(episode.steps);
        trace.fitness.push_back(episode.fitness);
    }
    return trace;
}

std::vector<float> InputsOf(const GameSystem& game, const GameSystem::DataPack& pack)
{
    std::vector<float> inputs(game.GetInputCount());
    game.WriteInputs(pack, inputs.data());
    return inputs;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// The trace hash of each game, recorded from the workbench as it plays now: a change to any
// game's rules, arithmetic or random draws changes it. Update it only for a deliberate change
// of a game, never to make a refactoring pass.
struct PinnedTrace
{
    const char* game;
    uint64_t hash;
};
constexpr PinnedTrace kPinnedTraces[] = {
    {"FlappyBird", 0x5596cf330bd70f0bull},
    {"PoleBalancer", 0x7d2b0da431912adfull},
    {"Snake", 0xac062a30c8d20e0full},
    {"Racer", 0x27c3f5e63cb19407ull},
};

class GameContract : public ::testing::TestWithParam<const GameEntry*>
{
protected:
    void SetUp() override
    {
        game = GetParam()->create();
        MinStdRandom rng(kStartSeed);
        game->ResetStartState(rng);
    }

    std::unique_ptr<GameSystem> game;
};
} // namespace

TEST_P(GameContract, DeclaredCountsMatchWhatTheGameReadsAndWrites)
{
    const int inputCount = game->GetInputCount();
    ASSERT_GT(inputCount, 0);
    ASSERT_GT(game->GetOutputCount(), 0);
    ASSERT_GT(game->GetDefaultHiddenNodes(), 0);
    // Manual play passes manualControls to Step as the outputs.
    EXPECT_EQ(game->manualControls.size(), static_cast<size_t>(game->GetOutputCount()));

    // WriteInputs writes every declared input and nothing past them.
    constexpr int kGuard = 8;
    constexpr float kUntouched = -12345.5f;
    std::vector<float> inputs(inputCount + kGuard, kUntouched);
    game->WriteInputs(game->GetStartPack(), inputs.data());
    for (int i = 0; i < inputCount; ++i)
        EXPECT_NE(inputs[i], kUntouched) << "input " << i << " was not written";
    for (int i = inputCount; i < inputCount + kGuard; ++i)
        EXPECT_EQ(inputs[i], kUntouched) << "wrote past the declared " << inputCount << " inputs";
}

TEST_P(GameContract, TheStartStateFollowsOnlyTheSeed)
{
    std::unique_ptr<GameSystem> other = GetParam()->create();
    MinStdRandom rng(kStartSeed);
    other->ResetStartState(rng);
    EXPECT_TRUE(SameBits(InputsOf(*other, other->GetStartPack()), InputsOf(*game, game->GetStartPack())));

    // Drawn again from the same seed on a game that has played, it is the same start once more.
    Policy policy(*other, 3, true);
    std::unique_ptr<GameSystem::DataPack> pack(other->CreatePack());
    other->CopyPack(*pack, other->GetStartPack());
    Play(*other, *pack, policy, 200);
    MinStdRandom again(kStartSeed);
    other->ResetStartState(again);
    EXPECT_TRUE(SameBits(InputsOf(*other, other->GetStartPack()), InputsOf(*game, game->GetStartPack())));
    EXPECT_EQ(again.state, rng.state) << "the start state drew a different number of values";
}

TEST_P(GameContract, ASeededEpisodeIsTheSameEveryTimeAndPinned)
{
    const Trace first = TraceOf(*GetParam());
    const Trace second = TraceOf(*GetParam());
    EXPECT_EQ(first.steps, second.steps);
    EXPECT_TRUE(SameBits(first.fitness, second.fitness));
    EXPECT_EQ(first.hash, second.hash);

    const std::string name = GetParam()->comboText;
    const PinnedTrace* pinned = nullptr;
    for (const PinnedTrace& row : kPinnedTraces)
    {
        if (name == row.game)
            pinned = &row;
    }
    ASSERT_NE(pinned, nullptr) << name << " has no pinned trace";
    EXPECT_EQ(first.hash, pinned->hash) << name << ": trace hash 0x" << std::hex << first.hash;
}

TEST_P(GameContract, AnEpisodeOnAWorkerThreadPlaysAsOnThisOne)
{
    const Trace here = TraceOf(*GetParam());
    Trace there;
    std::thread worker([&] { there = TraceOf(*GetParam()); });
    worker.join();
    EXPECT_EQ(here.hash, there.hash);
}

TEST_P(GameContract, StepAndWriteInputsAllocateNothingAndWriteFiniteInputs)
{
    std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
    for (uint32_t p = 0; p < kPolicies; ++p)
    {
        Policy policy(*game, 100 + p, p % 2 == 1);
        game->CopyPack(*pack, game->GetStartPack());
        const Episode episode = Play(*game, *pack, policy, kMaxSteps);
        EXPECT_EQ(episode.allocations, 0) << "policy " << p << ", " << episode.steps << " steps";
        EXPECT_TRUE(episode.inputsFinite) << "policy " << p;
    }
}

TEST_P(GameContract, ACopyIsIndependentAndPlaysOnAsTheSource)
{
    const std::vector<float> startInputs = InputsOf(*game, game->GetStartPack());
    Policy policy(*game, 11, true);
    std::unique_ptr<GameSystem::DataPack> source(game->CreatePack());
    game->CopyPack(*source, game->GetStartPack());
    const Episode opening = Play(*game, *source, policy, 10);
    ASSERT_EQ(opening.steps, 10) << "the policy should keep the episode going for 10 steps";

    // A copy made mid-episode into a pack that has played elsewhere.
    std::unique_ptr<GameSystem::DataPack> copy(game->CreatePack());
    game->CopyPack(*copy, game->GetStartPack());
    Play(*game, *copy, policy, 50);
    game->CopyPack(*copy, *source);
    const std::vector<float> sourceInputs = InputsOf(*game, *source);
    EXPECT_TRUE(SameBits(InputsOf(*game, *copy), sourceInputs));

    // Stepping the copy leaves the source and the start pack as they were...
    Policy copyPolicy(*game, 12, true);
    const Episode fromCopy = Play(*game, *copy, copyPolicy, kMaxSteps, opening.fitness);
    EXPECT_TRUE(SameBits(InputsOf(*game, *source), sourceInputs));
    EXPECT_TRUE(SameBits(InputsOf(*game, game->GetStartPack()), startInputs));
    // ...and the source then plays exactly as the copy did.
    Policy sourcePolicy(*game, 12, true);
    const Episode fromSource = Play(*game, *source, sourcePolicy, kMaxSteps, opening.fitness);
    EXPECT_EQ(fromSource.hash, fromCopy.hash);
    EXPECT_EQ(fromSource.steps, fromCopy.steps);
}

TEST_P(GameContract, StepNeverRestartsAnEndedEpisode)
{
    std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
    for (uint32_t p = 0; p < kPolicies; ++p)
    {
        Policy policy(*game, 100 + p, p % 2 == 1);
        game->CopyPack(*pack, game->GetStartPack());
        const std::vector<float> low(game->GetOutputCount(), 0.0f);
        const std::vector<float> high(game->GetOutputCount(), 1.0f);
        std::vector<float> inputs(game->GetInputCount());
        // From the start, and again after the episode has ended by the game's own rules.
        for (int round = 0; round < 2; ++round)
        {
            for (int step = 0; step < 50; ++step)
            {
                bool running = false;
                float fitness = 0.0f;
                game->Step(*pack, step % 2 ? high.data() : low.data(), fitness, running);
                game->WriteInputs(*pack, inputs.data());
                ASSERT_FALSE(running) << "policy " << p << ", round " << round << ", step " << step;
            }
            Play(*game, *pack, policy, kMaxSteps);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGame, GameContract,
                         ::testing::ValuesIn([] {
                             std::vector<const GameEntry*> rows;
                             for (const GameEntry& entry : GameTable())
                                 rows.push_back(&entry);
                             return rows;
                         }()),
                         [](const ::testing::TestParamInfo<const GameEntry*>& info) {
                             return std::string(info.param->comboText);
                         });
