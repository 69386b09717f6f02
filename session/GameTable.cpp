#include "session/GameTable.h"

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

// In index order: a row's position is its index.
const std::array<GameEntry, 4> kGames = {{
    {0, "FlappyBird", Create<FlappyBirdSystem>},
    {1, "PoleBalancer", Create<BalancerSystem>},
    {2, "Snake", Create<SnakeSystem>},
    {3, "Racer", Create<RacerSystem>},
}};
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
    return static_cast<int>(SettingOfKind(SettingKind::Game).defaultValue);
}
