#include <set>
#include <string>

#include <gtest/gtest.h>

#include "session/GameTable.h"
#include "session/Presets.h"
#include "session/Settings.h"

// "Suggested settings" is one table read by the window's button and evolve's --preset: a value
// that names no row or lies outside its row's range would be a setting nobody could type.

TEST(SuggestedPresets, EveryGameHasOneAndEveryValueIsOneARowAccepts)
{
    std::set<std::string> games;
    for (const GamePreset& preset : SuggestedPresets())
    {
        SCOPED_TRACE(preset.game);
        const GameEntry* game = FindGame(std::string(preset.game));
        ASSERT_NE(game, nullptr) << "names a game of the game table";
        EXPECT_TRUE(games.insert(preset.game).second) << "one preset per game";
        EXPECT_EQ(FindSuggestedPreset(game->index), &preset);
        for (const PresetValue& value : preset.values)
        {
            SCOPED_TRACE(value.label);
            const SettingRow* row = FindSetting(value.label);
            ASSERT_NE(row, nullptr);
            EXPECT_NE(row->kind, SettingKind::LayerSizes);
            EXPECT_NE(row->kind, SettingKind::Game) << "a preset belongs to its game";
            EXPECT_GE(value.value, row->min);
            EXPECT_LE(value.value, row->max);
            if (row->kind != SettingKind::Float)
            {
                EXPECT_EQ(value.value, static_cast<double>(static_cast<int>(value.value))) << "a whole number";
            }
        }
        // Layers the window's "Hidden layers" and "Nodes per layer" could hold.
        const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
        const SettingRow& nodes = SettingOfKind(SettingKind::LayerSizes);
        EXPECT_LE(preset.hiddenLayers.size(), static_cast<size_t>(count.max));
        for (const int layer : preset.hiddenLayers)
        {
            EXPECT_GE(layer, nodes.min);
            EXPECT_LE(layer, nodes.max);
        }
        // What a preset chooses must be something the algorithm it chooses reads.
        Settings settings = DefaultSettings();
        settings.gameIndex = game->index;
        ApplySuggestedSettings(settings);
        for (const PresetValue& value : preset.values)
            EXPECT_TRUE(RowApplies(*FindSetting(value.label), settings)) << value.label;
    }
    EXPECT_EQ(games.size(), GameTable().size());
}

// The preset is its values on the defaults of every algorithm's own rows, whatever was chosen
// before; the game and the other rows stay, and so do the hidden layers unless it names its own.
TEST(SuggestedPresets, ApplyingOneResetsTheAlgorithmsOwnRowsAndKeepsTheRest)
{
    for (const GamePreset& preset : SuggestedPresets())
    {
        SCOPED_TRACE(preset.game);
        Settings changed = DefaultSettings();
        changed.gameIndex = FindGame(std::string(preset.game))->index;
        changed.hiddenLayerCount = 2;
        changed.hiddenLayerSizes = {7, 3};
        changed.maxTime = 20.0f;
        changed.testEpisodes = 100;
        changed.mutationRate = 0.9f;
        changed.snesSigma = 3.0f;
        changed.openAiEsLearningRate = 0.5f;

        Settings expected = DefaultSettings();
        expected.gameIndex = changed.gameIndex;
        expected.hiddenLayerCount = 2;
        expected.hiddenLayerSizes = {7, 3};
        expected.maxTime = 20.0f;
        expected.testEpisodes = 100;
        for (const PresetValue& value : preset.values)
            SetRowValue(*FindSetting(value.label), value.value, expected);
        if (!preset.hiddenLayers.empty())
        {
            expected.hiddenLayerSizes.assign(preset.hiddenLayers.begin(), preset.hiddenLayers.end());
            expected.hiddenLayerCount = static_cast<int>(preset.hiddenLayers.size());
        }

        ApplySuggestedSettings(changed);
        EXPECT_EQ(changed, expected);
    }
}
