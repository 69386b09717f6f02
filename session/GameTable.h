#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "games/GameSystem.h"

// One game the workbench can train networks on. The table of these is the one place that
// knows the games by name: the "Game" combo box, the game switch and the headless runner all read
// it. Everything else about a game (its inputs' names, its track) the game states itself.
struct GameEntry
{
    int index = 0;                            // gameIndex and position in the "Game" combo box
    const char* comboText = "";               // the name the user sees and types
    std::unique_ptr<GameSystem> (*create)() = nullptr; // builds the game; needs no window
    // When a generation solves the game, in the user's terms (docs/sweeps-and-clusters.md,
    // "What "solved" means"): 0 when its best organism lives every step of every episode (the
    // whole minute at the default Max time); otherwise the fitness its best organism reaches
    // (the snake's length, averaged over the episodes).
    float solvedFitness = 0.0f;
};

// Whether a generation whose best organism reached bestFitness in bestSteps of stepLimit steps
// (its episodes together) solves game; a limit of 0 (not known) never counts as lived through.
bool SolvesGame(const GameEntry& game, float bestFitness, uint32_t bestSteps, uint32_t stepLimit);

// What the game's own score counts (GameSystem::ScoreName: "pipes"), or null when it keeps none.
// Builds the game to ask it: for reports, not for every step.
const char* GameScoreName(const GameEntry& game);

// The games in index order: 0 "FlappyBird", 1 "PoleBalancer", 2 "Snake", 3 "Racer".
std::span<const GameEntry> GameTable();
// The row of a game index, or null when no game has that index.
const GameEntry* FindGame(int index);
// The row whose combo text is name (exact match), or null.
const GameEntry* FindGame(std::string_view name);
// The game the workbench opens with: the "Game" setting's default.
int StartupGameIndex();
