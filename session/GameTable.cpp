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

// Each output acts past 0.5: the games compare the network's outputs with one half, except the
// snake, whose largest output wins.
constexpr const char* kFlappyInputs[] = {"pipe distance", "gap bottom", "gap height", "bird height",
                                         "bird velocity"};
constexpr const char* kFlappyOutputs[] = {"flap"};
constexpr const char* kBalancerInputs[] = {"cart position", "pole 1 angle",    "pole 2 angle",
                                           "cart velocity", "pole 1 velocity", "pole 2 velocity"};
constexpr const char* kBalancerOutputs[] = {"push right (below: left)"};
constexpr const char* kSnakeInputs[] = {"danger right", "danger left", "danger ahead",
                                        "food side (right +)"};
constexpr const char* kSnakeOutputs[] = {"turn left", "go straight", "turn right"};
constexpr const char* kRacerInputs[] = {"ray ahead",    "ray 45 left",   "ray 45 right",  "ray 90 left",
                                        "ray 90 right", "forward speed", "sideways speed (right +)"};
constexpr const char* kRacerOutputs[] = {"throttle", "steer right (below: left)"};
// A snake starts 3 long and grows 5 per food: 90 is 18 foods, a long way past the 15 that
// the genetic algorithm's best snakes eat on unseen start states.
constexpr float kSnakeSolvedLength = 90.0f;

// In index order: a row's position is its index.
const std::array<GameEntry, 4> kGames = {{
    {0, "FlappyBird", Create<FlappyBirdSystem>, kFlappyInputs, kFlappyOutputs},
    {1, "PoleBalancer", Create<BalancerSystem>, kBalancerInputs, kBalancerOutputs},
    {2, "Snake", Create<SnakeSystem>, kSnakeInputs, kSnakeOutputs, kSnakeSolvedLength},
    {3, "Racer", Create<RacerSystem>, kRacerInputs, kRacerOutputs},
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
