#include "games/SnakeSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr SnakeSystem::Cell kStartBody[] = {{15, 15}, {15, 16}, {15, 17}};

// Unit steps of the four headings.
constexpr int16_t kStepX[4] = {-1, 0, 1, 0};
constexpr int16_t kStepY[4] = {0, 1, 0, -1};

// Cell (x, y) is drawn centred at world (kCellSize x - kGridOffset, kCellSize y - kGridOffset):
// 30 cells of 95 / 30 fill the square from -47.5 to 47.5.
constexpr float kCellSize = 3.1666667f;
constexpr float kGridOffset = 45.916668f;
constexpr float kBorderSize = 101.33334f;
constexpr float kFieldSize = 95.0f;
constexpr float kMouthOffset = 1.3194444f;
constexpr float kMouthThickness = 0.5277778f;
constexpr float kEyeOffset = 1.0555556f;
constexpr float kEyeSize = 1.0555556f;
constexpr float kPupilSize = 0.959596f; // a little smaller than the eye, leaving a light rim
constexpr Vec3 kBorderColour{0.3f, 0.3f, 0.3f};
constexpr Vec3 kFieldColour{0.0f, 0.0f, 0.0f};
constexpr Vec3 kFoodColour{1.0f, 0.0f, 0.0f};
constexpr Vec3 kMarkerColour{0.5f, 0.5f, 0.5f};
constexpr Vec3 kBodyColour{0.3f, 0.8f, 0.3f};
constexpr Vec3 kHeadColour{0.25f, 0.7f, 0.25f};
constexpr Vec3 kMouthColour{0.0f, 0.3f, 0.0f};
constexpr Vec3 kEyeColour{0.9f, 0.9f, 0.9f};
constexpr Vec3 kPupilColour{0.0f, 0.0f, 0.0f};
// Border cells level with the middle row and column.
constexpr SnakeSystem::Cell kMarkers[] = {{30, 15}, {-1, 15}, {15, 30}, {15, -1}};

using SnakeDataPack = SnakeSystem::SnakeDataPack;
using Cell = SnakeSystem::Cell;

const SnakeDataPack& AsSnake(const GameSystem::DataPack& pack)
{
    return static_cast<const SnakeDataPack&>(pack);
}

SnakeDataPack& AsSnake(GameSystem::DataPack& pack)
{
    return static_cast<SnakeDataPack&>(pack);
}

bool OnBody(const std::vector<Cell>& body, Cell cell)
{
    return std::find(body.begin(), body.end(), cell) != body.end();
}

// Food draws before a draw gives up. With one free cell of the 900 a draw misses it with
// probability 899/900, so 2^17 misses in a row have odds below 10^-60: only a broken engine gets
// that far, and the food then takes the first free cell, row by row, instead of hanging.
constexpr int kMaxFoodDraws = 1 << 17;

Cell FirstFreeCell(const std::vector<Cell>& body)
{
    for (int16_t y = 0; y < SnakeSystem::kGridSize; ++y)
        for (int16_t x = 0; x < SnakeSystem::kGridSize; ++x)
            if (!OnBody(body, Cell{x, y}))
                return Cell{x, y};
    return Cell{0, 0};
}

int Wrap(int heading)
{
    return heading & 3;
}

Vec2 CellCentre(Cell cell)
{
    return Vec2{kCellSize * cell.x - kGridOffset, kCellSize * cell.y - kGridOffset};
}

// The inputs in the order WriteInputs writes them; the largest output wins.
constexpr const char* kInputNames[] = {"danger right", "danger left", "danger ahead", "food side (right +)"};
constexpr const char* kOutputNames[] = {"turn left", "go straight", "turn right"};
} // namespace

int16_t SnakeSystem::CellDistribution::operator()(MinStdRandom& random) const
{
    return static_cast<int16_t>(random.UniformInt(static_cast<uint32_t>(min), static_cast<uint32_t>(max)));
}

SnakeSystem::SnakeSystem()
    : GameSystem(kInputNames, kOutputNames)
{
    manualControls.assign(3, 0.0f);
    startPack.body.reserve(kCellCount);
}

void SnakeSystem::ResetStartState(MinStdRandom& rng)
{
    startPack.direction = kHeadingDown;
    startPack.body.assign(std::begin(kStartBody), std::end(kStartBody));
    startPack.movesLeft = kStartMoves;
    startPack.growth = 0;
    startPack.random = rng;
    // The start food is drawn x first; later food is drawn y first (see Move).
    int draws = 0;
    do
    {
        const int16_t x = cellDistribution(rng);
        const int16_t y = cellDistribution(rng);
        startPack.food = Cell{x, y};
    } while (OnBody(startPack.body, startPack.food) && ++draws < kMaxFoodDraws);
    if (draws == kMaxFoodDraws)
        startPack.food = FirstFreeCell(startPack.body);
}

void SnakeSystem::Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const
{
    SnakeDataPack& snake = AsSnake(pack);

    // Ties favour turning left over going straight, and both over turning right.
    const int best = outputs[1] > outputs[0] ? 1 : 0;
    if (outputs[2] > outputs[best])
        snake.direction = static_cast<int8_t>(Wrap(snake.direction + 1));
    else if (best == 0)
        snake.direction = static_cast<int8_t>(Wrap(snake.direction - 1));

    const MoveResult result = Move(snake);
    if (result == MoveResult::Died)
    {
        running = false;
        return;
    }
    if (result == MoveResult::Ate || result == MoveResult::Won)
        snake.movesLeft = std::min(snake.movesLeft + kMovesPerFood, kMaxMovesLeft);
    fitness = static_cast<float>(snake.body.size());
    snake.movesLeft -= 1;
    if (snake.movesLeft <= 0 || result == MoveResult::Won)
        running = false;
}

SnakeSystem::MoveResult SnakeSystem::Move(SnakeDataPack& pack) const
{
    const Cell next = Neighbour(pack.body.front(), pack.direction);
    // The tail counts although it would move away in this step.
    if (IsBlocked(pack, next))
        return MoveResult::Died;

    pack.body.insert(pack.body.begin(), next);
    if (next == pack.food)
    {
        pack.growth += kGrowthPerFood;
        // No free cell is left for the food: drawing would never end.
        if (pack.body.size() >= static_cast<size_t>(kCellCount))
            return MoveResult::Won;
        int draws = 0;
        do
        {
            const int16_t y = cellDistribution(pack.random);
            const int16_t x = cellDistribution(pack.random);
            pack.food = Cell{x, y};
        } while (OnBody(pack.body, pack.food) && ++draws < kMaxFoodDraws);
        if (draws == kMaxFoodDraws)
            pack.food = FirstFreeCell(pack.body);
        return MoveResult::Ate;
    }
    if (pack.growth > 0)
        pack.growth -= 1;
    else
        pack.body.pop_back();
    return MoveResult::Moved;
}

SnakeSystem::Cell SnakeSystem::Neighbour(Cell cell, int heading)
{
    const int h = Wrap(heading);
    return Cell{static_cast<int16_t>(cell.x + kStepX[h]), static_cast<int16_t>(cell.y + kStepY[h])};
}

bool SnakeSystem::IsBlocked(const SnakeDataPack& pack, Cell cell)
{
    // Read unsigned, -1 is above 29 as well.
    if (static_cast<uint16_t>(cell.x) > kGridSize - 1 || static_cast<uint16_t>(cell.y) > kGridSize - 1)
        return true;
    return OnBody(pack.body, cell);
}

void SnakeSystem::WriteInputs(const DataPack& pack, float* inputs) const
{
    const SnakeDataPack& snake = AsSnake(pack);
    const Cell head = snake.body.front();
    const int d = snake.direction;
    inputs[0] = IsBlocked(snake, Neighbour(head, d + 1)) ? 1.0f : 0.0f;
    inputs[1] = IsBlocked(snake, Neighbour(head, d - 1)) ? 1.0f : 0.0f;
    inputs[2] = IsBlocked(snake, Neighbour(head, d)) ? 1.0f : 0.0f;

    const float fx = static_cast<float>(snake.food.x - head.x);
    const float fy = static_cast<float>(snake.food.y - head.y);
    const float length = std::sqrt(fx * fx + fy * fy);
    const float hx = kStepX[Wrap(d)];
    const float hy = kStepY[Wrap(d)];
    // Only a won game leaves the food under the head; it then lies on no side.
    inputs[3] = length > 0.0f ? (fx / length) * hy - (fy / length) * hx : 0.0f;
}

void SnakeSystem::ResetControls()
{
    manualControls[0] = 0.0f;
    manualControls[1] = 1.0f;
    manualControls[2] = 0.0f;
}

void SnakeSystem::OnKey(GameKey key, KeyAction action, bool manual)
{
    if (!manual || action != KeyAction::Press)
        return;
    if (key == GameKey::Left)
    {
        manualControls[0] = 1.0f;
        manualControls[1] = 0.0f;
    }
    else if (key == GameKey::Right)
    {
        manualControls[2] = 1.0f;
        manualControls[1] = 0.0f;
    }
}

void SnakeSystem::Draw(const DataPack& pack, const GameCanvas& canvas) const
{
    const SnakeDataPack& snake = AsSnake(pack);
    void* const context = canvas.context;

    canvas.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, kBorderSize, kBorderSize, 0.0f, kBorderColour, context);
    canvas.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, kFieldSize, kFieldSize, 0.0f, kFieldColour, context);
    canvas.DrawSprite(GameImage::White, CellCentre(snake.food), kCellSize, kCellSize, 0.0f, kFoodColour, context);
    for (const Cell marker : kMarkers)
        canvas.DrawSprite(GameImage::White, CellCentre(marker), kCellSize, kCellSize, 0.0f, kMarkerColour, context);
    for (const Cell cell : snake.body)
        canvas.DrawSprite(GameImage::White, CellCentre(cell), kCellSize, kCellSize, 0.0f, kBodyColour, context);
    if (snake.body.empty())
        return;

    const Vec2 centre = CellCentre(snake.body.front());
    const float dx = kStepX[Wrap(snake.direction)];
    const float dy = kStepY[Wrap(snake.direction)];
    canvas.DrawSprite(GameImage::White, centre, kCellSize, kCellSize, 0.0f, kHeadColour, context);
    // A thin bar across the front edge of the head.
    canvas.DrawSprite(GameImage::White, centre + Vec2{dx, dy} * kMouthOffset,
                      std::max(kCellSize * std::fabs(dy), kMouthThickness),
                      std::max(kCellSize * std::fabs(dx), kMouthThickness), 0.0f, kMouthColour, context);
    const Vec2 eyeSide = Vec2{dy, dx} * kEyeOffset;
    const Vec2 eyes[2] = {centre + eyeSide, centre - eyeSide};
    for (const Vec2 eye : eyes)
        canvas.DrawSprite(GameImage::White, eye, kEyeSize, kEyeSize, 0.0f, kEyeColour, context);
    // Pupils after the eyes, so that a thin light rim remains.
    for (const Vec2 eye : eyes)
        canvas.DrawSprite(GameImage::White, eye, kPupilSize, kPupilSize, 0.0f, kPupilColour, context);
}

const GameSystem::DataPack& SnakeSystem::GetStartPack() const
{
    return startPack;
}

GameSystem::DataPack* SnakeSystem::CreatePack() const
{
    SnakeDataPack* pack = new SnakeDataPack();
    pack->body.reserve(kCellCount);
    return pack;
}

void SnakeSystem::CopyPack(DataPack& destination, const DataPack& source) const
{
    SnakeDataPack& to = AsSnake(destination);
    const SnakeDataPack& from = AsSnake(source);
    to.random = from.random;
    to.food = from.food;
    // assign reuses the destination's storage, so the grid-sized reserve survives the copy.
    to.body.assign(from.body.begin(), from.body.end());
    to.direction = from.direction;
    to.movesLeft = from.movesLeft;
    to.growth = from.growth;
}
