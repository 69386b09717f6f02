#pragma once

#include <span>

#include "session/Settings.h"

// "Suggested settings": per game, the settings that reached that game's goals when measured
// (docs/sweeps-and-clusters.md, "What "solved" means"; the measurements are in
// docs/measurements.md, "Tuning the suggestions"). The "Configure" window's button and evolve's
// `--preset suggested` both read this table; the defaults stay DefaultSettings().

// One setting a preset changes: the settings row's label and its value as SetRowValue takes it
// (an int, a float, 0/1 for a switch, a choice index).
struct PresetValue
{
    const char* label = "";
    double value = 0.0;
};

// The suggested settings of one game. Rows not named keep their value.
struct GamePreset
{
    const char* game = "";               // the game table's combo text
    std::span<const PresetValue> values; // in the settings table's order; rows of every
                                         // algorithm's own not named are at their defaults
    std::span<const int> hiddenLayers;   // nodes per hidden layer the preset builds, 1 to 5
                                         // layers of 1 to 100; empty: the layers stay
};

// One preset per game of the game table.
std::span<const GamePreset> SuggestedPresets();

// The preset of the game settings.gameIndex names, or null when there is none.
const GamePreset* FindSuggestedPreset(int gameIndex);

// Sets every algorithm's own rows (the GA's operators, the strategies' rates) to their defaults,
// then the rows the game's preset names to its values and the hidden layers to its own when it
// names any; the game and the other rows keep their value.
void ApplySuggestedSettings(Settings& settings);
