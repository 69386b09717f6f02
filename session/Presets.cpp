#include "session/Presets.h"

#include <string_view>

#include "session/GameTable.h"

namespace
{
constexpr double kGA = static_cast<double>(Algorithm::GA);
constexpr double kSnes = static_cast<double>(Algorithm::Snes);

// FlappyBird: many independent training states per candidate, so the network learns to fly
// through pipes it has not seen; SNES makes the most of them. Its published rates move too
// slowly for a bird that must time a flap to a step or two to pass a narrow gap: twice the
// mean's rate and deviations that adapt faster made the birds precise. Ten episodes let the
// best of 2000 candidates live all its training minutes by generation 30 on every seed measured,
// while the champion still passes about 20 of 24 pipes on new start states by generation 50;
// twenty episodes generalise a little better but are seldom lived through whole by then.
// Larger or deeper hidden layers learnt more slowly in those 50 generations, not more precisely,
// so the game's own layer stays (docs/measurements.md, "Tuning the suggestions").
constexpr PresetValue kFlappyBird[] = {
    {"Algorithm", kSnes},      {"Population", 2000}, {"SNES mean rate", 2.0},
    {"SNES sigma rate", 0.5}, {"Constant seed", 0},  {"Episodes", 10},
};
// The balancer and the racer start from one state: the GA's defaults already solve them.
constexpr PresetValue kPoleBalancer[] = {
    {"Algorithm", kGA}, {"Population", 1000}, {"Constant seed", 1}, {"Episodes", 1},
};
// Snake: twenty food sequences per candidate, the same twenty every generation, so that
// candidates are compared on equal food; SNES beat the GA's best operators and CMA-ES here.
constexpr PresetValue kSnake[] = {
    {"Algorithm", kSnes}, {"Population", 500}, {"Constant seed", 1}, {"Episodes", 20},
};
// Sixteen hidden nodes, not the game's ten: with ten some seeds were still far behind at
// generation 50, with sixteen none was; wider layers or two layers learnt more slowly.
constexpr int kSnakeLayers[] = {16};
constexpr PresetValue kRacer[] = {
    {"Algorithm", kGA}, {"Population", 1000}, {"Constant seed", 1}, {"Episodes", 1},
};

constexpr GamePreset kPresets[] = {
    {"FlappyBird", kFlappyBird, {}},
    {"PoleBalancer", kPoleBalancer, {}},
    {"Snake", kSnake, kSnakeLayers},
    {"Racer", kRacer, {}},
};
} // namespace

std::span<const GamePreset> SuggestedPresets()
{
    return kPresets;
}

const GamePreset* FindSuggestedPreset(int gameIndex)
{
    const GameEntry* game = FindGame(gameIndex);
    if (game == nullptr)
        return nullptr;
    for (const GamePreset& preset : kPresets)
    {
        if (std::string_view(preset.game) == game->comboText)
            return &preset;
    }
    return nullptr;
}

void ApplySuggestedSettings(Settings& settings)
{
    const GamePreset* preset = FindSuggestedPreset(settings.gameIndex);
    if (preset == nullptr)
        return;
    // Every algorithm's own rows start from their defaults, so that a preset is its values and
    // the defaults, whatever was chosen before.
    for (const SettingRow& row : SettingsTable())
    {
        if (row.algorithm != kEveryAlgorithm)
            SetRowValue(row, row.defaultValue, settings);
    }
    for (const PresetValue& value : preset->values)
    {
        // The table is checked against the settings rows by the tests: a label that names no
        // row is a mistake in this file.
        if (const SettingRow* row = FindSetting(value.label))
            SetRowValue(*row, value.value, settings);
    }
    if (!preset->hiddenLayers.empty())
    {
        settings.hiddenLayerSizes.assign(preset->hiddenLayers.begin(), preset->hiddenLayers.end());
        settings.hiddenLayerCount = static_cast<int>(settings.hiddenLayerSizes.size());
    }
}
