#pragma once

#include <cstdint>
#include <vector>

#include "games/GameSystem.h"
#include "games/MinStdRandom.h"

// "Snake": a snake moves one cell per step on a 30 x 30 grid, turning left, going straight or
// turning right; it grows when it eats the food and dies when it leaves the grid, runs into
// itself or starves. The fitness is its length. A snake that fills the whole grid has won and
// its episode ends.
class SnakeSystem : public GameSystem
{
public:
    static constexpr int kGridSize = 30;
    static constexpr int kCellCount = kGridSize * kGridSize;
    static constexpr int kStartMoves = 200;      // moves before a snake that never eats starves
    static constexpr int kMovesPerFood = 75;     // moves gained by eating
    static constexpr int kMaxMovesLeft = 300;
    static constexpr int kGrowthPerFood = 4;     // moves that keep the tail after the eating move

    // A grid cell; valid cells have 0 <= x, y <= 29, y grows upwards on screen.
    struct Cell
    {
        int16_t x = 0;
        int16_t y = 0;

        bool operator==(const Cell&) const = default;
    };

    // Headings: 0 towards -x (left on screen), 1 towards +y (up), 2 towards +x, 3 towards -y.
    // Adding 1 (mod 4) turns the snake to its right, subtracting 1 to its left.
    static constexpr int8_t kHeadingLeft = 0;
    static constexpr int8_t kHeadingUp = 1;
    static constexpr int8_t kHeadingRight = 2;
    static constexpr int8_t kHeadingDown = 3;

    // What one move did.
    enum class MoveResult
    {
        Died,  // left the grid or ran into itself; the pack is unchanged
        Ate,   // reached the food; a new food lies on a free cell
        Moved, // an ordinary move
        Won,   // ate the food and now covers every cell: no place is left for new food
    };

    // The state of one episode. Written only by Step and CopyPack.
    struct SnakeDataPack : DataPack
    {
        MinStdRandom random;      // draws the food positions after the first
        Cell food;                // never on the body (except after a win, when no cell is free)
        std::vector<Cell> body;   // head first, tail last; its storage holds the whole grid, so
                                  // growing never allocates
        int8_t direction = kHeadingLeft; // heading, 0 .. 3
        int32_t movesLeft = 0;    // steps left before the snake starves
        int32_t growth = 0;       // how many more moves keep the tail in place
    };

    // Uniform integers from min to max, for food positions from either engine. Constant.
    struct CellDistribution
    {
        int16_t min = 0;
        int16_t max = kGridSize - 1;

        int16_t operator()(MinStdRandom& random) const;
    };

    CellDistribution cellDistribution;
    // The start state: head at (15, 15) heading down, body trailing upwards, 200 moves left.
    SnakeDataPack startPack;

    // Sets manualControls to {0, 0, 0}.
    SnakeSystem();

    // The start pack's engine is a copy of rng taken before the start food is drawn
    // (x first, then y) from rng itself.
    void ResetStartState(MinStdRandom& rng) override;

    // Turns by the largest output (ties favour left, then straight), moves, and sets the fitness
    // to the body's length. May run on several worker threads at once for different packs:
    // writes only the pack, fitness and running, and allocates nothing.
    void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override;
    // Blocked to the right, to the left, ahead (0 or 1); then the side of the food, -1 (left)
    // to 1 (right).
    void WriteInputs(const DataPack& pack, float* inputs) const override;

    // Moves the head one cell in the pack's direction; after eating, draws the new food
    // (y first, then x) from the pack's engine until it misses the body.
    MoveResult Move(SnakeDataPack& pack) const;

    // {0, 1, 0}: go straight, so a turn lasts exactly one manual step.
    void ResetControls() override;
    // Left and right arrows pressed during manual play turn the snake.
    void OnKey(GameKey key, KeyAction action, bool manual) override;

    // Grey border, black field, red food, green snake with eyes and a mouth.
    void Draw(const DataPack& pack, const GameCanvas& canvas) const override;

    const DataPack& GetStartPack() const override;
    DataPack* CreatePack() const override;
    // The destination ends with exactly the source's cells and keeps its own storage.
    void CopyPack(DataPack& destination, const DataPack& source) const override;

    int GetInputCount() const override { return 4; }
    int GetOutputCount() const override { return 3; }
    int GetDefaultHiddenNodes() const override { return 10; }
    float GetTimeScale() const override { return 0.14f; }

    // The cell next to cell in heading (any integer, taken mod 4).
    static Cell Neighbour(Cell cell, int heading);
    // Outside the grid or on the body.
    static bool IsBlocked(const SnakeDataPack& pack, Cell cell);
};
