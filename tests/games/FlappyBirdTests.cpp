#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "games/FlappyBirdSystem.h"

namespace
{
using Pack = FlappyBirdSystem::FlappyBirdDataPack;

constexpr uint32_t kSeed = 20240611u;

class FlappyBirdTest : public ::testing::Test
{
protected:
    FlappyBirdSystem system;
    std::unique_ptr<GameSystem::DataPack> ownedPack;
    Pack* pack = nullptr;

    void SetUp() override
    {
        MinStdRandom rng(kSeed);
        system.ResetStartState(rng);
        ownedPack.reset(system.CreatePack());
        pack = static_cast<Pack*>(ownedPack.get());
        system.CopyPack(*pack, system.GetStartPack());
    }

    // A pack at rest at height, with the pipe at pipeX after the next step moves it.
    void Place(float height, float pipeXAfterStep, float gapBottom, float gapHeight)
    {
        pack->birdVelocity = 0.0f;
        pack->birdHeight = height;
        pack->pipeX = pipeXAfterStep + FlappyBirdSystem::kPipeSpeedPerStep;
        pack->gapBottom = gapBottom;
        pack->gapHeight = gapHeight;
    }

    // One step without a flap; returns whether the bird is still alive.
    bool StepOnce(float output = 0.0f)
    {
        float fitness = 0.0f;
        bool running = true;
        system.Step(*pack, &output, fitness, running);
        return running;
    }
};

// Flaps when the falling bird sinks near the gap's lower edge (a flap lifts it about 0.47):
// enough to pass several pipes.
float Autopilot(const float* inputs)
{
    const float threshold = std::max(inputs[1] + 0.32f, inputs[1] + inputs[2] * 0.5f - 0.25f);
    return inputs[3] < threshold && inputs[4] <= 0.0f ? 1.0f : 0.0f;
}

struct Snapshot
{
    float birdHeight, birdVelocity, pipeX, gapBottom, gapHeight, fitness, score;
    bool running;

    bool operator==(const Snapshot&) const = default;
};

// Plays one episode with the autopilot and records every step.
std::vector<Snapshot> Play(const FlappyBirdSystem& system, Pack& pack, int maxSteps)
{
    std::vector<Snapshot> trace;
    float inputs[5];
    float fitness = 0.0f;
    bool running = true;
    system.WriteInputs(pack, inputs);
    for (int step = 0; step < maxSteps && running; ++step)
    {
        const float output = Autopilot(inputs);
        system.Step(pack, &output, fitness, running);
        system.WriteInputs(pack, inputs);
        trace.push_back({pack.birdHeight, pack.birdVelocity, pack.pipeX, pack.gapBottom, pack.gapHeight,
                         fitness, system.Score(pack), running});
    }
    return trace;
}
} // namespace

TEST_F(FlappyBirdTest, FixedFiguresAndNewPack)
{
    EXPECT_EQ(system.GetInputCount(), 5);
    EXPECT_EQ(system.GetOutputCount(), 1);
    EXPECT_EQ(system.GetDefaultHiddenNodes(), 6);
    EXPECT_EQ(system.GetTimeScale(), 1.0f);
    EXPECT_EQ(system.manualControls, std::vector<float>{0.0f});

    std::unique_ptr<GameSystem::DataPack> fresh(system.CreatePack());
    const Pack& created = static_cast<const Pack&>(*fresh);
    EXPECT_EQ(created.birdVelocity, 0.0f);
    EXPECT_EQ(created.birdHeight, 0.0f);
    EXPECT_EQ(created.pipeX, 0.0f);
    EXPECT_EQ(created.gapBottom, 0.0f);
    EXPECT_EQ(created.gapHeight, 0.0f);
    EXPECT_EQ(created.random.state, 1u);
}

TEST_F(FlappyBirdTest, StartStateDrawsTheGapAndKeepsTheEngineAfterTheDraws)
{
    MinStdRandom expected(kSeed);
    const float u1 = expected.UniformFloat();
    const float u2 = expected.UniformFloat();

    const Pack& start = static_cast<const Pack&>(system.GetStartPack());
    EXPECT_EQ(start.birdVelocity, 0.0f);
    EXPECT_EQ(start.birdHeight, 3.0f);
    EXPECT_EQ(start.pipeX, 4.0f);
    EXPECT_EQ(start.gapBottom, u1 * 3.7f + 0.3f);
    EXPECT_EQ(start.gapHeight, u2 * 2.0f + 1.0f);
    EXPECT_EQ(start.random.state, expected.state);

    float inputs[5];
    system.WriteInputs(start, inputs);
    EXPECT_EQ(inputs[0], 4.0f);
    EXPECT_EQ(inputs[1], start.gapBottom);
    EXPECT_EQ(inputs[2], start.gapHeight);
    EXPECT_EQ(inputs[3], 3.0f);
    EXPECT_EQ(inputs[4], 0.0f);
}

TEST_F(FlappyBirdTest, ConstantOutputsEndAtTheFloorOrTheCeiling)
{
    struct Case
    {
        float output;
        int lastStep;
        double fitness;
        bool hitsCeiling;
    };
    const Case cases[] = {
        {0.0f, 38, 38 * 0.008, false}, // never flaps
        {0.5f, 38, 38 * 0.008, false}, // 0.5 is not above 0.5
        {1.0f, 47, 47 * 0.008 - 47 * 0.05, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        system.CopyPack(*pack, system.GetStartPack());
        float fitness = 0.0f;
        bool running = true;
        int steps = 0;
        while (running && steps < 1000)
        {
            system.Step(*pack, &c.output, fitness, running);
            ++steps;
        }
        EXPECT_EQ(steps, c.lastStep);
        EXPECT_NEAR(fitness, c.fitness, 1e-5);
        EXPECT_EQ(pack->birdHeight + 0.25f >= 6.0f, c.hitsCeiling);
        EXPECT_EQ(pack->birdHeight - 0.25f <= 0.0f, !c.hitsCeiling);
    }
}

TEST_F(FlappyBirdTest, AFlapMovesTheBirdOnlyFromTheNextStep)
{
    Place(3.0f, 3.0f, 1.0f, 3.0f);
    pack->birdVelocity = -1.0f;

    const float flap = 1.0f;
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, &flap, fitness, running);
    EXPECT_EQ(pack->birdHeight, 3.0f + 0.02f * -1.0f);
    EXPECT_EQ(pack->birdVelocity, 3.24f - 0.1962f);
    EXPECT_NEAR(fitness, 0.008 - 0.05, 1e-7);

    const float heightAfterFlap = pack->birdHeight;
    EXPECT_TRUE(StepOnce());
    EXPECT_EQ(pack->birdHeight, heightAfterFlap + 0.02f * (3.24f - 0.1962f));
}

TEST_F(FlappyBirdTest, APipeIsReplacedInTheStepItLeavesTheBird)
{
    // A bird below the old gap would hit the old pipe; the new one at 4.3 is out of reach.
    pack->birdVelocity = 0.0f;
    pack->birdHeight = 1.0f;
    pack->gapBottom = 2.0f;
    pack->gapHeight = 1.5f;

    // (-0.52 - 0.04 + 0.3) + 0.25 = -0.01: the pipe leaves the bird in this step.
    pack->pipeX = -0.52f;
    MinStdRandom expected = pack->random;
    const float u1 = expected.UniformFloat();
    const float u2 = expected.UniformFloat();

    float fitness = 0.0f;
    bool running = true;
    const float noFlap = 0.0f;
    system.Step(*pack, &noFlap, fitness, running);
    EXPECT_TRUE(running);
    EXPECT_EQ(pack->pipeX, 4.3f);
    EXPECT_EQ(pack->gapBottom, u1 * 3.7f + 0.3f);
    EXPECT_EQ(pack->gapHeight, u2 * 2.0f + 1.0f);
    EXPECT_EQ(pack->random.state, expected.state);
    EXPECT_NEAR(fitness, 1.008, 1e-6);
    EXPECT_EQ(system.Score(*pack), 1.0f);

    // One step earlier the pipe is still beside the bird, and the bird below the gap hits it.
    Place(1.0f, -0.52f, 2.0f, 1.5f);
    const uint32_t before = pack->random.state;
    EXPECT_FALSE(StepOnce());
    EXPECT_NEAR(pack->pipeX, -0.52f, 1e-6);
    EXPECT_EQ(pack->random.state, before);
}

TEST_F(FlappyBirdTest, TouchingTheFloorOrTheCeilingExactlyIsACrash)
{
    struct Case
    {
        float height;
        bool alive;
    };
    const Case cases[] = {
        {0.25f, false},
        {std::nextafter(0.25f, 1.0f), true},
        {5.75f, false},
        {std::nextafter(5.75f, 0.0f), true},
        {0.1f, false},
        {5.9f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        Place(c.height, 3.0f, 0.0f, 6.0f); // the pipe far away
        EXPECT_EQ(StepOnce(), c.alive);
    }
}

TEST_F(FlappyBirdTest, PipeCollisions)
{
    struct Case
    {
        const char* what;
        float height;
        float pipeX; // after the step
        float gapBottom;
        float gapHeight;
        bool hit;
    };
    const Case cases[] = {
        // The pipe spans the bird (left < 0): only the margins of 0.25 inside the gap count.
        {"centred in the gap", 3.0f, 0.0f, 2.0f, 2.0f, false},
        {"near the lower edge", 2.2f, 0.0f, 2.0f, 2.0f, true},
        {"near the upper edge", 3.8f, 0.0f, 2.0f, 2.0f, true},
        {"clear of both edges", 2.3f, 0.1f, 2.0f, 2.0f, false},
        {"passing pipe, clear", 3.0f, -0.45f, 2.0f, 2.0f, false},
        {"passing pipe, low", 2.2f, -0.45f, 2.0f, 2.0f, true},
        // The pipe ahead (left >= 0): the wall within 0.25 while the centre is outside the gap.
        {"below the gap, wall near", 1.5f, 0.5f, 2.0f, 2.0f, true},
        {"above the gap, wall near", 4.5f, 0.5f, 2.0f, 2.0f, true},
        {"below the gap, wall far", 1.5f, 0.6f, 2.0f, 2.0f, false},
        {"inside the gap, wall near", 3.0f, 0.5f, 2.0f, 2.0f, false},
        // Corners of the gap nearer than 0.25 to the centre, with the centre inside the gap.
        {"lower left corner", 2.05f, 0.5f, 2.0f, 2.0f, true},
        {"upper left corner", 3.95f, 0.5f, 2.0f, 2.0f, true},
        {"lower left corner, out of reach", 2.2f, 0.5f, 2.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Place(c.height, c.pipeX, c.gapBottom, c.gapHeight);
        EXPECT_EQ(StepOnce(), !c.hit);
    }
}

TEST_F(FlappyBirdTest, TheSameOutputsMeetTheSamePipesOnAnyThread)
{
    std::unique_ptr<GameSystem::DataPack> first(system.CreatePack());
    std::unique_ptr<GameSystem::DataPack> second(system.CreatePack());
    system.CopyPack(*first, system.GetStartPack());
    system.CopyPack(*second, system.GetStartPack());

    const std::vector<Snapshot> here = Play(system, static_cast<Pack&>(*first), 3000);
    std::vector<Snapshot> there;
    std::thread worker([&] { there = Play(system, static_cast<Pack&>(*second), 3000); });
    worker.join();

    ASSERT_FALSE(here.empty());
    EXPECT_GT(here.back().fitness, 3.0f) << "the autopilot should pass several pipes";
    EXPECT_TRUE(here == there);

    // The episode wrote only its packs: a copy of the start pack plays the same game again.
    system.CopyPack(*first, system.GetStartPack());
    EXPECT_TRUE(Play(system, static_cast<Pack&>(*first), 3000) == here);
}

TEST_F(FlappyBirdTest, CopyPackCarriesTheEngineMidEpisode)
{
    Play(system, *pack, 200);
    std::unique_ptr<GameSystem::DataPack> copy(system.CreatePack());
    system.CopyPack(*copy, *pack);
    Pack& copied = static_cast<Pack&>(*copy);
    EXPECT_EQ(copied.random.state, pack->random.state);
    EXPECT_TRUE(Play(system, copied, 2000) == Play(system, *pack, 2000));
}

// The score is the pipes passed, nothing else: it starts at 0 with every start state, grows by
// one exactly in the steps that pay the pipe's reward, and a copy carries it.
TEST_F(FlappyBirdTest, TheScoreCountsThePipesPassed)
{
    EXPECT_STREQ(system.ScoreName(), "pipes");
    pack->pipesPassed = 7; // left over from an earlier episode
    system.CopyPack(*pack, system.GetStartPack());
    EXPECT_EQ(system.Score(*pack), 0.0f);

    const std::vector<Snapshot> trace = Play(system, *pack, 3000);
    float score = 0.0f;
    float previousFitness = 0.0f;
    for (size_t step = 0; step < trace.size(); ++step)
    {
        // A step pays 0.008, a flap costs 0.05: only a pipe's reward adds more than 0.5.
        if (trace[step].fitness - previousFitness > 0.5f)
            score += 1.0f;
        previousFitness = trace[step].fitness;
        ASSERT_EQ(trace[step].score, score) << "step " << step;
    }
    EXPECT_GE(score, 3.0f) << "the autopilot passes several pipes";
}
