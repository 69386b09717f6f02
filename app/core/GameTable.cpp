#include "app/core/GameTable.h"

#include <array>

#include "games/BalancerSystem.h"
#include "games/FlappyBirdSystem.h"
#include "games/SnakeSystem.h"

// ---- Games still missing: 3 "Racer" (games/RacerSystem.h). Its row is added, and it becomes
// the start-up game, once it lands in games/. ----

namespace
{
template <class System>
std::unique_ptr<GameSystem> Create()
{
    return std::make_unique<System>();
}

// In index order, so that a row's position is its index once every game is present.
const std::array<GameEntry, 3> kGames = {{
    {0, "FlappyBird", Create<FlappyBirdSystem>},
    {1, "PoleBalancer", Create<BalancerSystem>},
    {2, "Snake", Create<SnakeSystem>},
}};

// The racer once it exists; until then the pole balancer.
constexpr int kStartupGameIndex = 1;
} // namespace

std::span<const GameEntry> GameTable()
{
    return kGames;
}

const GameEntry* FindGame(int index)
{
    for (const GameEntry& entry : kGames)
    {
        if (entry.index == index)
            return &entry;
    }
    return nullptr;
}

const GameEntry* FindGame(std::string_view name)
{
    for (const GameEntry& entry : kGames)
    {
        if (name == entry.comboText)
            return &entry;
    }
    return nullptr;
}

int StartupGameIndex()
{
    return kStartupGameIndex;
}
