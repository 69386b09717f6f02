/*
 * Tests the snake game through its Step and WriteInputs calls on a working pack copied from the
 * start pack. The fixture seeds the start state with a fixed seed, creates a pack and copies the
 * start pack into it. Most tests then overwrite the body, heading, food, move budget or growth by
 * hand and take one step, or step until the episode ends. They pin down the start layout and its
 * food draws, growth and the move budget, deaths, the choice of turn, the inputs, food placement
 * on a nearly full grid, and replaying without reallocating.
 */
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "games/SnakeSystem.h"

namespace
{
using Pack = SnakeSystem::SnakeDataPack;
using Cell = SnakeSystem::Cell;

// Several tests assert facts about this seed's first draws, such as that the first food misses the
// body, so another seed can make those assertions fail.
constexpr uint32_t kSeed = 777u;
// Outputs are ordered left, straight, right, and the largest one picks the turn, so this keeps the
// current heading.
constexpr float kStraight[3] = {0.0f, 1.0f, 0.0f};
// Only the right output is non-zero, so the snake turns right on every step.
constexpr float kRight[3] = {0.0f, 0.0f, 1.0f};

class SnakeTest : public ::testing::Test
{
protected:
    SnakeSystem system;
    // Owns the pack that CreatePack returns; pack below is a typed view of the same object and is
    // valid as long as the fixture is.
    std::unique_ptr<GameSystem::DataPack> ownedPack;
    Pack* pack = nullptr;

    void SetUp() override
    {
        MinStdRandom rng(kSeed);
        system.ResetStartState(rng);
        ownedPack.reset(system.CreatePack());
        pack = static_cast<Pack*>(ownedPack.get());
        // Tests edit this copy, not the start pack, so a later CopyPack from the start pack gives
        // the same state again.
        system.CopyPack(*pack, system.GetStartPack());
    }

    // Steps under constant outputs until the episode ends; returns the number of steps.
    int RunUntilOver(const float* outputs, float& fitness, int maxSteps = 10000)
    {
        bool running = true;
        int steps = 0;
        // maxSteps caps the loop for episodes that never end. The step that clears running is
        // counted, so a death on the 16th move returns 16.
        while (running && steps < maxSteps)
        {
            system.Step(*pack, outputs, fitness, running);
            ++steps;
        }
        return steps;
    }
};

// Every cell of the grid once, row by row, turning at the ends: neighbours follow each other.
std::vector<Cell> Serpentine()
{
    // Even rows run towards +x and odd rows towards -x, so each cell is a grid neighbour of the
    // one before it. path.front() is (0, 0), and because the last row is odd the path ends at (0,
    // kGridSize - 1).
    std::vector<Cell> path;
    for (int16_t y = 0; y < SnakeSystem::kGridSize; ++y)
    {
        for (int16_t i = 0; i < SnakeSystem::kGridSize; ++i)
        {
            const int16_t x = y % 2 == 0 ? i : static_cast<int16_t>(SnakeSystem::kGridSize - 1 - i);
            path.push_back(Cell{x, y});
        }
    }
    return path;
}

// Turns towards the food and away from danger: eats now and then, so the snake grows.
void Steer(const float* inputs, float* outputs)
{
    // Input 0 flags danger to the right, input 1 to the left and input 2 ahead. Input 3 is the
    // food's side, positive to the right.
    const bool rightBlocked = inputs[0] > 0.5f;
    const bool leftBlocked = inputs[1] > 0.5f;
    const bool aheadBlocked = inputs[2] > 0.5f;
    // A blocked side gets -1 and a clear straight gets 0.5, so a side with food (1) beats
    // straight, and straight beats a side without food (0). If all three are blocked, the tie of
    // -1s turns left.
    outputs[0] = leftBlocked ? -1.0f : (inputs[3] < 0.0f ? 1.0f : 0.0f);
    outputs[1] = aheadBlocked ? -1.0f : 0.5f;
    outputs[2] = rightBlocked ? -1.0f : (inputs[3] > 0.0f ? 1.0f : 0.0f);
}

// One step's observable state. The defaulted == compares every field, including the order of the
// body cells.
struct Snapshot
{
    std::vector<Cell> body;
    Cell food;
    int direction;
    int movesLeft;
    int growth;
    float fitness;
    bool running;

    bool operator==(const Snapshot&) const = default;
};

// Writes the inputs before the first step and again after each step, so Steer always sees the
// current pack. The trace records the state after every step, including the last one. 20000 steps
// is only a guard against a game that never ends.
std::vector<Snapshot> Play(const SnakeSystem& system, Pack& pack)
{
    std::vector<Snapshot> trace;
    float inputs[4];
    float outputs[3];
    float fitness = 0.0f;
    bool running = true;
    system.WriteInputs(pack, inputs);
    for (int step = 0; step < 20000 && running; ++step)
    {
        Steer(inputs, outputs);
        system.Step(pack, outputs, fitness, running);
        system.WriteInputs(pack, inputs);
        // Copies the whole body on every step, which makes the trace costly but independent of
        // later changes to the pack.
        trace.push_back({pack.body, pack.food, pack.direction, pack.movesLeft, pack.growth, fitness, running});
    }
    return trace;
}
} // namespace

TEST_F(SnakeTest, FixedFiguresAndNewPack)
{
    EXPECT_EQ(system.GetInputCount(), 4);
    EXPECT_EQ(system.GetOutputCount(), 3);
    EXPECT_EQ(system.GetDefaultHiddenNodes(), 10);
    EXPECT_EQ(system.GetTimeScale(), 0.14f);

    // A system that was never reset has all controls at zero; ResetControls sets the straight
    // output to 1.
    SnakeSystem fresh;
    EXPECT_EQ(fresh.manualControls, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    fresh.ResetControls();
    EXPECT_EQ(fresh.manualControls, (std::vector<float>{0.0f, 1.0f, 0.0f}));

    std::unique_ptr<GameSystem::DataPack> created(system.CreatePack());
    const Pack& empty = static_cast<const Pack&>(*created);
    // A new pack has an engine state of 1 and an empty body with room for every cell already
    // reserved, so growth need not reallocate (checked at the end of the thread test).
    EXPECT_EQ(empty.random.state, 1u);
    EXPECT_EQ(empty.food, (Cell{0, 0}));
    EXPECT_TRUE(empty.body.empty());
    EXPECT_GE(empty.body.capacity(), static_cast<size_t>(SnakeSystem::kCellCount));
    EXPECT_EQ(empty.direction, 0);
    EXPECT_EQ(empty.movesLeft, 0);
    EXPECT_EQ(empty.growth, 0);
}

TEST_F(SnakeTest, StartFoodIsDrawnXFirstAfterTheEngineIsCopied)
{
    // Repeats the start draws with the same seed, x before y, to predict the first food. The two
    // ASSERTs check that the seed can tell the order apart and that its food misses the body.
    MinStdRandom expected(kSeed);
    const int16_t x = static_cast<int16_t>(expected.UniformInt(0, 29));
    const int16_t y = static_cast<int16_t>(expected.UniformInt(0, 29));
    ASSERT_NE(x, y) << "pick a seed whose first two draws differ";
    ASSERT_FALSE(x == 15 && y >= 15 && y <= 17) << "pick a seed whose first food misses the body";

    const Pack& start = static_cast<const Pack&>(system.GetStartPack());
    EXPECT_EQ(start.direction, SnakeSystem::kHeadingDown);
    // The head comes first in the body. Heading down moves the head from y 15 towards y 0.
    EXPECT_EQ(start.body, (std::vector<Cell>{{15, 15}, {15, 16}, {15, 17}}));
    EXPECT_EQ(start.movesLeft, 200);
    EXPECT_EQ(start.growth, 0);
    EXPECT_EQ(start.food, (Cell{x, y}));
    // The pack's engine still has the seed's state, so the start food must have been drawn from a
    // copy of the engine.
    EXPECT_EQ(start.random.state, MinStdRandom(kSeed).state);
}

TEST_F(SnakeTest, StartFoodIsRedrawnUntilItMissesTheBody)
{
    // Search a seed whose first pair lands on the body, so the retry is exercised.
    for (uint32_t seed = 1; seed < 200000; ++seed)
    {
        MinStdRandom probe(seed);
        const uint32_t x = probe.UniformInt(0, 29);
        const uint32_t y = probe.UniformInt(0, 29);
        // A pair lands on the body only with x 15 and y from 15 to 17. Other seeds are skipped.
        if (x != 15 || y < 15 || y > 17)
            continue;
        MinStdRandom rng(seed);
        system.ResetStartState(rng);
        const Pack& start = static_cast<const Pack&>(system.GetStartPack());
        EXPECT_FALSE(start.food.x == 15 && start.food.y >= 15 && start.food.y <= 17);
        // Continues the probe to predict the redraw. If the second pair also lands on the body,
        // only the miss check above applies.
        const int16_t x2 = static_cast<int16_t>(probe.UniformInt(0, 29));
        const int16_t y2 = static_cast<int16_t>(probe.UniformInt(0, 29));
        if (x2 != 15 || y2 < 15 || y2 > 17)
        {
            EXPECT_EQ(start.food, (Cell{x2, y2}));
        }
        return;
    }
    FAIL() << "no seed puts the first food on the body";
}

TEST_F(SnakeTest, NeverTurningHitsTheBottomOnStep16)
{
    pack->food = Cell{0, 0}; // off the snake's way
    float fitness = 0.0f;
    // The head goes from y 15 to y 0 in 15 moves, and the 16th hits the wall. movesLeft drops by
    // 15 only, since the fatal step spends no move, and the fitness stays at the length of 3.
    EXPECT_EQ(RunUntilOver(kStraight, fitness), 16);
    EXPECT_EQ(fitness, 3.0f);
    EXPECT_EQ(pack->body.front(), (Cell{15, 0}));
    EXPECT_EQ(pack->movesLeft, 200 - 15);
}

TEST_F(SnakeTest, ASnakeThatNeverEatsStarvesAfter200Steps)
{
    // Turning right every step circles the square (14..15, 15..16) for ever.
    pack->food = Cell{0, 0};
    float fitness = 0.0f;
    // Starvation ends the episode on the step that spends the 200th and last move. The fitness
    // keeps the length of 3, since nothing was eaten.
    EXPECT_EQ(RunUntilOver(kRight, fitness), 200);
    EXPECT_EQ(pack->movesLeft, 0);
    EXPECT_EQ(fitness, 3.0f);
}

TEST_F(SnakeTest, EatingGrowsAtOnceThenForFourMoreMoves)
{
    pack->food = Cell{15, 14}; // straight ahead
    pack->movesLeft = 260;
    // Copies the engine to predict the next food. After eating, it is drawn y first, unlike the
    // start food.
    MinStdRandom expected = pack->random;
    const int16_t y = static_cast<int16_t>(expected.UniformInt(0, 29));
    const int16_t x = static_cast<int16_t>(expected.UniformInt(0, 29));
    ASSERT_NE(x, y) << "pick a seed whose draws tell the order apart";
    ASSERT_FALSE(x == 15 && y >= 14 && y <= 17);

    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, kStraight, fitness, running);
    EXPECT_TRUE(running);
    // The move budget is 260 + 75, capped at 300, less the move itself, giving 299.
    EXPECT_EQ(pack->movesLeft, 299);
    // The fitness tracks the body length: eating adds one cell at once and leaves 4 to add on
    // later moves.
    EXPECT_EQ(fitness, 4.0f);
    EXPECT_EQ(pack->growth, 4);
    EXPECT_EQ(pack->food, (Cell{x, y})) << "later food is drawn y first";

    // Moves the food out of the straight path so the next steps only grow.
    pack->food = Cell{0, 29};
    // Four more steps add one cell each, from 5 to 8, and then the length holds at 8.
    const float expectedLengths[] = {5.0f, 6.0f, 7.0f, 8.0f, 8.0f, 8.0f};
    for (const float length : expectedLengths)
    {
        system.Step(*pack, kStraight, fitness, running);
        EXPECT_EQ(fitness, length);
    }
    EXPECT_EQ(pack->growth, 0);
    EXPECT_TRUE(running);
}

TEST_F(SnakeTest, EatingNeverRaisesMovesLeftAbove300)
{
    struct Case
    {
        int before;
        int after;
    };
    // The figures fit a gain of 75, capped at 300, less one move: 1 + 75 - 1 = 75, 224 + 75 - 1 =
    // 298, and 260 or 300 plus 75 is capped to 300, less 1, giving 299.
    const Case cases[] = {{260, 299}, {1, 75}, {225, 299}, {224, 298}, {300, 299}};
    for (const Case& c : cases)
    {
        system.CopyPack(*pack, system.GetStartPack());
        pack->food = Cell{15, 14};
        pack->movesLeft = c.before;
        float fitness = 0.0f;
        bool running = true;
        system.Step(*pack, kStraight, fitness, running);
        EXPECT_EQ(pack->movesLeft, c.after) << c.before;
    }
}

TEST_F(SnakeTest, RunningIntoTheTailCellOrAWallIsDeath)
{
    struct Case
    {
        const char* what;
        std::vector<Cell> body;
        int8_t direction;
        int growth;
    };
    // The tail cell is fatal even when the tail would move away (growth 0). The neck is reached by
    // reversing. The wall cases show that up is +y and right is +x on a grid from 0 to 29.
    const Case cases[] = {
        {"the tail cell", {{15, 15}, {14, 15}, {14, 16}, {15, 16}}, SnakeSystem::kHeadingUp, 0},
        {"the tail cell while growing", {{15, 15}, {14, 15}, {14, 16}, {15, 16}}, SnakeSystem::kHeadingUp, 3},
        {"the neck", {{15, 15}, {15, 16}, {15, 17}}, SnakeSystem::kHeadingUp, 0},
        {"the left wall", {{0, 7}, {1, 7}}, SnakeSystem::kHeadingLeft, 0},
        {"the right wall", {{29, 7}, {28, 7}}, SnakeSystem::kHeadingRight, 0},
        {"the top wall", {{7, 29}, {7, 28}}, SnakeSystem::kHeadingUp, 0},
        {"the bottom wall", {{7, 0}, {7, 1}}, SnakeSystem::kHeadingDown, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pack->body = c.body;
        pack->direction = c.direction;
        pack->growth = c.growth;
        pack->food = Cell{20, 20};
        pack->movesLeft = 100;
        float fitness = -1.0f;
        bool running = true;
        system.Step(*pack, kStraight, fitness, running);
        EXPECT_FALSE(running);
        // The death step leaves the fitness, the budget and the body untouched, which the -1 start
        // value and the copies of the body make visible.
        EXPECT_EQ(fitness, -1.0f) << "a death leaves the fitness alone";
        EXPECT_EQ(pack->movesLeft, 100);
        EXPECT_EQ(pack->body, c.body);
    }
}

TEST_F(SnakeTest, TheLargestOutputChoosesTheTurnAndTiesFavourLeft)
{
    struct Case
    {
        float outputs[3];
        int8_t from;
        int8_t to;
    };
    // The highest output wins. Ties go to left first, then to straight over right. Left turns from
    // left lead to down and right turns from down lead to left, as the heading index wraps.
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingLeft},     // all equal: left
        {{0.0f, 1.0f, 1.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingUp},       // straight over right
        {{1.0f, 0.0f, 1.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingLeft},     // left over right
        {{1.0f, 1.0f, 0.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingLeft},     // left over straight
        {{0.0f, 0.0f, 0.5f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingRight},
        {{0.1f, 0.2f, 0.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingUp},
        {{0.3f, 0.2f, 0.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingLeft},
        {{-1.0f, -2.0f, -3.0f}, SnakeSystem::kHeadingUp, SnakeSystem::kHeadingLeft},
        {{1.0f, 0.0f, 0.0f}, SnakeSystem::kHeadingLeft, SnakeSystem::kHeadingDown},   // wraps below 0
        {{0.0f, 0.0f, 1.0f}, SnakeSystem::kHeadingDown, SnakeSystem::kHeadingLeft},   // wraps above 3
        {{1.0f, 0.0f, 0.0f}, SnakeSystem::kHeadingDown, SnakeSystem::kHeadingRight}, // a snake going down turns left to +x
    };
    for (const Case& c : cases)
    {
        // A one-cell body at the centre cannot collide, so each case only tests the choice of
        // heading.
        pack->body = {{15, 15}};
        pack->direction = c.from;
        pack->food = Cell{0, 0};
        float fitness = 0.0f;
        bool running = true;
        system.Step(*pack, c.outputs, fitness, running);
        EXPECT_EQ(pack->direction, c.to)
            << c.outputs[0] << ' ' << c.outputs[1] << ' ' << c.outputs[2] << " from " << int(c.from);
        // The head moves one cell in the new heading on the same step as the turn.
        EXPECT_EQ(pack->body.front(), SnakeSystem::Neighbour(Cell{15, 15}, c.to));
    }
}

// The keys themselves are checked with every game's in the session tests.
TEST_F(SnakeTest, LeftAndRightBeforeOneManualStepTurnLeft)
{
    // Left and right before one step: the tie turns left.
    system.ResetControls();
    system.OnKey(GameKey::Left, KeyAction::Press, true);
    system.OnKey(GameKey::Right, KeyAction::Press, true);
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, system.manualControls.data(), fitness, running);
    // The start heading is down, and a left turn from down leads to +x, so the tie between the two
    // keys turns left.
    EXPECT_EQ(pack->direction, SnakeSystem::kHeadingRight);
    system.ResetControls();
    EXPECT_EQ(system.manualControls, (std::vector<float>{0.0f, 1.0f, 0.0f}));
}

TEST_F(SnakeTest, InputsFlagDangerAndTheSideOfTheFood)
{
    struct Case
    {
        const char* what;
        std::vector<Cell> body;
        int8_t direction;
        Cell food;
        float inputs[4];
    };
    // A snake going down has its right towards -x and its left towards +x.
    const Case cases[] = {
        {"food to the right", {{15, 15}, {15, 16}}, SnakeSystem::kHeadingDown, {10, 15}, {0, 0, 0, 1}},
        {"food to the left", {{15, 15}, {15, 16}}, SnakeSystem::kHeadingDown, {20, 15}, {0, 0, 0, -1}},
        {"food ahead", {{15, 15}, {15, 16}}, SnakeSystem::kHeadingDown, {15, 2}, {0, 0, 0, 0}},
        {"food behind", {{15, 15}, {15, 16}}, SnakeSystem::kHeadingDown, {15, 25}, {0, 0, 0, 0}},
        {"food ahead right", {{15, 15}, {15, 16}}, SnakeSystem::kHeadingRight, {18, 11}, {0, 1, 0, 0.8f}},
        {"corner, going left", {{0, 0}, {1, 0}}, SnakeSystem::kHeadingLeft, {5, 5}, {0, 1, 1, 0.70710677f}},
        {"corner, going up", {{29, 29}, {29, 28}}, SnakeSystem::kHeadingUp, {0, 29}, {1, 0, 1, -1}},
        {"body on both sides",
         {{10, 10}, {10, 9}, {11, 9}, {11, 10}, {11, 11}, {10, 11}, {9, 11}, {9, 10}},
         SnakeSystem::kHeadingUp, {0, 0}, {1, 1, 1, -0.70710677f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pack->body = c.body;
        pack->direction = c.direction;
        pack->food = c.food;
        float inputs[4];
        system.WriteInputs(*pack, inputs);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inputs[i], c.inputs[i]) << i;
        // The food side is a computed ratio, so it is compared with a float tolerance, while the
        // danger flags must be exact.
        EXPECT_FLOAT_EQ(inputs[3], c.inputs[3]);
    }
}

TEST_F(SnakeTest, NewFoodMissesTheGrownBody)
{
    // The body covers all but two cells; after eating only the last cell of the path is free.
    const std::vector<Cell> path = Serpentine();
    // The body runs head first from (1, 0), leaving (0, 0) for the food and the path's last cell
    // free.
    pack->body.assign(path.begin() + 1, path.end() - 1);
    pack->food = path.front();
    pack->direction = SnakeSystem::kHeadingLeft; // (1, 0) to (0, 0)
    pack->growth = 0;
    pack->movesLeft = 50;
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, kStraight, fitness, running);
    EXPECT_TRUE(running);
    // Eating adds the head without dropping the tail, so the length goes from kCellCount - 2 to
    // kCellCount - 1.
    EXPECT_EQ(fitness, static_cast<float>(SnakeSystem::kCellCount - 1));
    EXPECT_EQ(pack->food, path.back());
}

// A food draw is bounded: when no draw can land on a free cell (here the distribution is
// narrowed so that it cannot, as a stuck engine would be), the food takes the first free cell
// row by row instead of the loop spinning for ever.
TEST_F(SnakeTest, FoodThatNoDrawReachesTakesTheFirstFreeCell)
{
    // Only (0, 29) is free after eating, and the draws stop at row 28.
    const std::vector<Cell> path = Serpentine();
    pack->body.assign(path.begin() + 1, path.end() - 1);
    pack->food = path.front();
    pack->direction = SnakeSystem::kHeadingLeft;
    pack->movesLeft = 50;
    // Caps the draws at row kGridSize - 2, so no draw can reach the only free cell in the last
    // row.
    system.cellDistribution.max = SnakeSystem::kGridSize - 2;
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, kStraight, fitness, running);
    EXPECT_TRUE(running);
    EXPECT_EQ(pack->food, (Cell{0, SnakeSystem::kGridSize - 1}));

    // The start food: every draw lands on the head at (15, 15).
    system.cellDistribution = {15, 15};
    MinStdRandom rng(kSeed);
    system.ResetStartState(rng);
    EXPECT_EQ(system.startPack.food, (Cell{0, 0}));
}

TEST_F(SnakeTest, FillingTheWholeGridWinsAndEndsTheEpisode)
{
    const std::vector<Cell> path = Serpentine();
    // The body is every cell but (0, 0), so eating there fills the grid.
    pack->body.assign(path.begin() + 1, path.end());
    pack->food = path.front();
    pack->direction = SnakeSystem::kHeadingLeft;
    pack->movesLeft = 50;
    const uint32_t engineBefore = pack->random.state;
    float fitness = 0.0f;
    bool running = true;
    system.Step(*pack, kStraight, fitness, running);
    EXPECT_FALSE(running);
    EXPECT_EQ(fitness, static_cast<float>(SnakeSystem::kCellCount));
    EXPECT_EQ(pack->body.size(), static_cast<size_t>(SnakeSystem::kCellCount));
    // The engine state does not change, so no draw was made for a grid with no free cell.
    EXPECT_EQ(pack->random.state, engineBefore) << "no food is drawn when no cell is free";

    // The inputs after the last step stay finite with the food under the head.
    float inputs[4];
    system.WriteInputs(*pack, inputs);
    // The food lies on the head after the last step, and the side input is then expected to be
    // exactly 0.
    EXPECT_EQ(inputs[3], 0.0f);
}

TEST_F(SnakeTest, CopyPackLeavesExactlyTheSourceCellsInTheDestinationStorage)
{
    std::unique_ptr<GameSystem::DataPack> longer(system.CreatePack());
    Pack& destination = static_cast<Pack&>(*longer);
    const std::vector<Cell> path = Serpentine();
    // Filling the destination first gives it a 50-cell buffer. CopyPack must shrink it to the
    // start body's three cells and keep the same buffer.
    destination.body.assign(path.begin(), path.begin() + 50);
    const Cell* storage = destination.body.data();

    system.CopyPack(destination, system.GetStartPack());
    const Pack& start = static_cast<const Pack&>(system.GetStartPack());
    EXPECT_EQ(destination.body, start.body);
    EXPECT_EQ(destination.body.data(), storage);
    EXPECT_EQ(destination.food, start.food);
    EXPECT_EQ(destination.random.state, start.random.state);
    EXPECT_EQ(destination.direction, start.direction);
    EXPECT_EQ(destination.movesLeft, start.movesLeft);
    EXPECT_EQ(destination.growth, start.growth);
}

TEST_F(SnakeTest, TheSameOutputsMeetTheSameFoodOnAnyThreadWithoutReallocating)
{
    std::unique_ptr<GameSystem::DataPack> first(system.CreatePack());
    std::unique_ptr<GameSystem::DataPack> second(system.CreatePack());
    system.CopyPack(*first, system.GetStartPack());
    system.CopyPack(*second, system.GetStartPack());
    const Cell* firstStorage = static_cast<Pack&>(*first).body.data();

    const std::vector<Snapshot> here = Play(system, static_cast<Pack&>(*first));
    std::vector<Snapshot> there;
    // The worker starts after the first play has ended, so this compares a run on another thread
    // with one on this thread, not concurrent runs. Equal traces show that both packs met the same
    // food sequence through the shared system.
    std::thread worker([&] { there = Play(system, static_cast<Pack&>(*second)); });
    worker.join();

    ASSERT_FALSE(here.empty());
    EXPECT_GE(here.back().body.size(), 15u) << "the steering should eat a few times";
    EXPECT_TRUE(here == there);
    // The storage address is unchanged, which shows that the capacity reserved by CreatePack was
    // enough for all the growth.
    EXPECT_EQ(static_cast<Pack&>(*first).body.data(), firstStorage) << "growing reallocated the body";

    // Every food of the episode missed the body it was placed beside.
    for (const Snapshot& s : here)
        EXPECT_TRUE(!s.running || std::find(s.body.begin(), s.body.end(), s.food) == s.body.end());
}
