#include "session/GameTable.h"

#include <algorithm>
#include <array>

#include "games/BalancerSystem.h"
#include "games/FlappyBirdSystem.h"
#include "games/RacerSystem.h"
#include "games/SnakeSystem.h"
#include "session/Settings.h"

namespace
{
template <class System>
std::unique_ptr<GameSystem> Create()
{
    return std::make_unique<System>();
}

// A snake starts 3 long and grows 5 per food: 90 is 18 foods, a long way past the 15 that
// the genetic algorithm's best snakes eat on unseen start states.
constexpr float kSnakeSolvedLength = 90.0f;

// In index order: a row's position is its index.
const std::array<GameEntry, 4> kGames = {{
    {0, "FlappyBird", Create<FlappyBirdSystem>},
    {1, "PoleBalancer", Create<BalancerSystem>},
    {2, "Snake", Create<SnakeSystem>, kSnakeSolvedLength},
    {3, "Racer", Create<RacerSystem>},
}};
} // namespace

std::span<const GameEntry> GameTable()
{
    return kGames;
}

namespace
{
// The first game that matches, or nullptr.
template <typename Match>
const GameEntry* FindGameWhere(Match match)
{
    const auto found = std::find_if(kGames.begin(), kGames.end(), match);
    return found != kGames.end() ? &*found : nullptr;
}
} // namespace

const GameEntry* FindGame(int index)
{
    return FindGameWhere([index](const GameEntry& entry) { return entry.index == index; });
}

const GameEntry* FindGame(std::string_view name)
{
    return FindGameWhere([name](const GameEntry& entry) { return name == entry.comboText; });
}

int StartupGameIndex()
{
    return static_cast<int>(SettingOfKind(SettingKind::Game).defaultValue);
}

bool SolvesGame(const GameEntry& game, float bestFitness, uint32_t bestSteps, uint32_t stepLimit)
{
    if (game.solvedFitness > 0.0f)
        return bestFitness >= game.solvedFitness;
    return stepLimit > 0 && bestSteps >= stepLimit;
}

const char* GameScoreName(const GameEntry& game)
{
    return game.create != nullptr ? game.create()->ScoreName() : nullptr;
}
