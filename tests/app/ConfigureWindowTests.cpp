/*
 * Tests for the "Configure" window, first by calling its handlers directly and then by driving the
 * real window with a simulated mouse and keyboard through the GUI driver, which draws frames,
 * clicks or types at items found by ID, and reads the window and tooltip text. The handler tests
 * change `app->session.settings` and then check both the settings and the evolver's config.
 * `ConstructGui` swaps in a `GatedGame` whose background build stops at its second pack, so the
 * tests can watch a build in progress, fail one, or abandon one. The last group uses `Reach` and
 * `Leave` to move the app into each state where controls are greyed out, and then back to idle.
 */
#include <atomic>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ConfigureWindow.h"
#include "session/Presets.h"
#include "session/Settings.h"
#include "tests/app/AppFixture.h"
#include "app/GenerationRuns.h"
#include "tests/app/GuiDriver.h"

using namespace ConfigureWindow;

// ---- Handlers, called as the widgets would call them ----

TEST(ConfigureTypedValues, FloatsAreClampedRoundedToTheShownDecimalsAndNotANumberKeepsThePrevious)
{
    // Each case gives the typed value, the value before typing, the widget's range, and the value
    // expected to be kept.
    struct Case { float typed; float previous; float min; float max; float kept; };
    // Traced: NaN and -NaN keep the previous value, infinity clamps to max, 0.994 rounds to 0.99
    // and 0.999999 to 1.00 at two decimals, 0.01 clamps up to 10, and 42.123 becomes 42.12.
    const Case cases[] = {
        {0.5f, 0.2f, 0.0f, 1.0f, 0.5f},
        {NAN, 0.2f, 0.0f, 1.0f, 0.2f},
        {-NAN, 60.0f, 10.0f, 180.0f, 60.0f},
        {INFINITY, 0.2f, 0.0f, 1.0f, 1.0f},
        {-3.0f, 0.2f, 0.0f, 1.0f, 0.0f},
        {0.999999f, 0.2f, 0.0f, 1.0f, 1.0f},      // never a rate just below 1
        {0.994f, 0.2f, 0.0f, 1.0f, 0.99f},
        {0.01f, 60.0f, 10.0f, 180.0f, 10.0f},     // a "Max time" that would give 0 steps
        {1e9f, 60.0f, 10.0f, 180.0f, 180.0f},
        {42.123f, 60.0f, 10.0f, 180.0f, 42.12f},
    };
    // The comparison is exact, so the kept value must equal the float literal bit for bit, not
    // merely come close to it.
    for (const Case& c : cases)
        EXPECT_EQ(KeepTypedValue(c.typed, c.previous, c.min, c.max), c.kept) << "typed " << c.typed;
}

// A row whose slider shows more decimals keeps them: a typed weight decay of 0.0049 is not 0.
TEST(ConfigureTypedValues, FloatsKeepAsManyDecimalsAsTheirSliderShows)
{
    // The fifth argument is the number of decimals shown: 0.0049 survives at 4, 0.00049 becomes 0
    // at 3, 0.0204 becomes 0.020, and 0.0004 rounds to 0.000, below the minimum of 0.001, so it
    // ends at 0.001.
    EXPECT_EQ(KeepTypedValue(0.0049f, 0.005f, 0.0f, 1.0f, 4), 0.0049f);
    EXPECT_EQ(KeepTypedValue(0.00049f, 0.005f, 0.0f, 1.0f, 3), 0.0f);
    EXPECT_EQ(KeepTypedValue(0.0204f, 0.02f, 0.001f, 10.0f, 3), 0.02f);
    EXPECT_EQ(KeepTypedValue(0.0004f, 0.02f, 0.001f, 10.0f, 3), 0.001f);
}

TEST(ConfigureTypedValues, IntegersAreClampedToTheWidgetRange)
{
    // The integer overload takes the typed value, the minimum and the maximum; it has no previous
    // value because an int is never NaN.
    EXPECT_EQ(KeepTypedValue(0, 100, 5000), 100);
    EXPECT_EQ(KeepTypedValue(-5, 100, 5000), 100);
    // INT_MAX clamps to the maximum rather than overflowing.
    EXPECT_EQ(KeepTypedValue(2147483647, 100, 5000), 5000);
    EXPECT_EQ(KeepTypedValue(250, 100, 5000), 250);
}

TEST_F(AppTest, HiddenLayersFromOneToThreeAndBackKeepTheFirstLayer)
{
    // The evolver is dropped first so the settings stand as in an unconstructed window, the only
    // state in which these rows unlock.
    app->ResetEvolver();
    struct Case { std::vector<int> sizes; int count; std::vector<int> after; };
    // Traced: growing from {8} to 3 appends layers of 1; shrinking to 1 keeps only the first; 250
    // nodes clamp to 100; a count of 9 clamps to 5; and counts of 0 or -4 clamp to 1.
    const Case cases[] = {
        {{8}, 3, {8, 1, 1}},
        {{8, 1, 1}, 1, {8}},
        {{250}, 2, {100, 1}},      // the change clamps the layers that stay
        {{7}, 9, {7, 1, 1, 1, 1}}, // typed 9 leaves 5
        {{7, 4}, 0, {7}},          // typed 0 leaves 1
        {{7, 4}, -4, {7}},
    };
    for (const Case& c : cases)
    {
        app->session.settings.hiddenLayerSizes = c.sizes;
        app->session.settings.hiddenLayerCount = c.count;
        ChangeHiddenLayerCount(app->session.settings);
        EXPECT_EQ(app->session.settings.hiddenLayerSizes, c.after) << "count " << c.count;
        // The count is rewritten to the clamped number of layers, so the count and the sizes
        // vector always agree.
        EXPECT_EQ(app->session.settings.hiddenLayerCount, static_cast<int>(c.after.size()));
    }
}

TEST_F(AppTest, TypedNodeCountsAreClampedAtEntryAndNeverBuiltOutOfRange)
{
    app->ResetEvolver();
    app->session.settings.hiddenLayerCount = 2;
    app->session.settings.hiddenLayerSizes = {250, 0};
    // Each size is clamped on its own: 250 falls to 100 and 0 rises to 1.
    ChangeNodesPerLayer(app->session.settings);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, (std::vector<int>{100, 1}));

    // This writes an out-of-range size straight into the settings, bypassing the handler, to show
    // that the build path clamps it as well.
    app->session.settings.hiddenLayerSizes = {250, 1};
    Construct(*app);
    // `Construct` builds off the calling thread (see the `ConstructGui` tests), so the result is
    // read only after the build is waited for.
    WaitForBuild();
    EXPECT_TRUE(app->evolverConstructed);
    ASSERT_TRUE(app->session.evolver.initiated);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, (std::vector<int>{100, 1}));
    const NeuralNetwork& network = app->session.evolver.organisms[0].network;
    // There are three layers: the two hidden ones plus one more, with sizes 100, 1 and 1.
    ASSERT_EQ(network.layerCount, 3u);
    EXPECT_EQ(network.layers[0].neuronCount, 100u);
    EXPECT_EQ(network.layers[1].neuronCount, 1u);
    EXPECT_EQ(network.layers[2].neuronCount, 1u);
}

TEST_F(AppTest, ResetToDefaultRestoresEverySettingButTheGameAndBuildsWithoutConstructing)
{
    app->ResetEvolver();
    // This counts the `CountingPack` objects alive before the reset, so that the later check
    // counts only one population's worth.
    const int otherPacks = CountingGame::CountingPack::liveCount.load(); // the preview's, the start pack
    app->session.settings.hiddenLayerCount = 3;
    app->session.settings.hiddenLayerSizes = {5, 6, 7};
    app->session.settings.population = 300;
    app->session.settings.multithreadEpisodes = false;
    app->session.settings.maxTime = 10.0f;
    app->session.maxSteps = 500;
    app->session.settings.elitePercent = 0.5f;
    app->session.settings.constantSeed = false;
    app->session.settings.mutationType = 1;
    app->session.settings.selectionType = 1;
    app->session.settings.crossoverType = 4;
    app->session.settings.mutationRate = 0.9f;
    const int gameIndex = app->session.settings.gameIndex;

    // `ResetToDefault` builds a population, so `initiated` is true and there are 1000 packs, yet
    // it leaves `evolverConstructed` false.
    ResetToDefault(*app);
    WaitForBuild();

    // Every setting back at DefaultSettings(), but the game and its own default layer.
    Settings expected = DefaultSettings();
    // Expected: every default, except that the game stays where it was and the layer takes the
    // game's default size.
    expected.gameIndex = gameIndex;
    expected.hiddenLayerSizes = {3}; // the counting game's default
    EXPECT_EQ(app->session.settings, expected);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, std::vector<int>{3}); // the counting game's default
    EXPECT_EQ(app->session.settings.population, 1000);
    EXPECT_EQ(app->session.settings.maxTime, 60.0f);
    // 60 seconds gives 3000 steps, which is 50 steps a second; the live-settings test shows 10
    // gives 500 and 180 gives 9000.
    EXPECT_EQ(app->session.maxSteps, 3000);
    EXPECT_EQ(app->session.settings.gameIndex, gameIndex);
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_TRUE(app->session.evolver.initiated);
    EXPECT_EQ(app->session.organismPacks.size(), 1000u);

    // "Construct" then builds again: exactly one population's packs live.
    Construct(*app);
    WaitForBuild();
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(CountingGame::CountingPack::liveCount.load(), 1000 + otherPacks);
}

// "Suggested settings" is the game's preset on the defaults of every algorithm's own rows, built
// and left unconstructed like "Reset to default".
TEST_F(AppTest, SuggestedSettingsSetTheGamesPresetAndBuildWithoutConstructing)
{
    app->ResetEvolver();
    Settings changed = app->session.settings;
    changed.algorithm = static_cast<int>(Algorithm::OpenAiEs);
    changed.openAiEsLearningRate = 0.5f;
    changed.mutationRate = 0.9f;
    changed.population = 300;
    changed.maxTime = 10.0f;
    // The changes go in through `ChangeSettings`, the session's one way in, so the evolver sees
    // them as the window would.
    app->session.ChangeSettings(changed);

    ApplySuggested(*app);
    WaitForBuild();

    const GamePreset* preset = FindSuggestedPreset(app->session.settings.gameIndex);
    ASSERT_NE(preset, nullptr);
    // The expected settings are built the way the handler is described: defaults, then the values
    // kept from before, then each preset value applied row by row through `SetRowValue`, then the
    // preset's hidden layers if it has any.
    Settings expected = DefaultSettings();
    expected.gameIndex = changed.gameIndex;
    expected.hiddenLayerCount = changed.hiddenLayerCount;
    expected.hiddenLayerSizes = changed.hiddenLayerSizes;
    expected.multithreadEpisodes = changed.multithreadEpisodes;
    expected.maxTime = 10.0f; // not the preset's
    for (const PresetValue& value : preset->values)
        SetRowValue(*FindSetting(value.label), value.value, expected);
    if (!preset->hiddenLayers.empty())
    {
        expected.hiddenLayerSizes.assign(preset->hiddenLayers.begin(), preset->hiddenLayers.end());
        expected.hiddenLayerCount = static_cast<int>(preset->hiddenLayers.size());
    }
    EXPECT_EQ(app->session.settings, expected);
    // The 0.5 learning rate of the other algorithm is not kept: its row falls back to its default.
    EXPECT_EQ(app->session.settings.openAiEsLearningRate, DefaultSettings().openAiEsLearningRate);
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_TRUE(app->session.evolver.initiated);
    // The build left unconstructed still holds one pack per organism of the preset's population.
    EXPECT_EQ(app->session.organismPacks.size(), static_cast<size_t>(expected.population));
}

TEST_F(AppTest, RestartAndReconfigureAsksForConfirmationOnlyAfterAGeneration)
{
    // At generation 0 the handler returns false, meaning no confirmation is needed, and drops the
    // evolver at once.
    EXPECT_FALSE(RestartAndReconfigure(*app));
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_FALSE(app->session.evolver.initiated);

    Construct(*app);
    WaitForBuild();
    GenerationRuns::RunOneGeneration(*app);
    ASSERT_EQ(app->session.evolver.generation, 1u);
    // After a generation it returns true and changes nothing until `ConfirmReconfigure` runs.
    EXPECT_TRUE(RestartAndReconfigure(*app));
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->session.evolver.generation, 1u);

    // A finished generation leaves its progress at 1 and a nonzero time, which the confirmation
    // must clear.
    EXPECT_EQ(app->session.generationProgress.load(), 1.0f);
    EXPECT_GT(app->run.generationSeconds.load(), 0.0f);

    // The progress bar and "Completion Time" were about the population discarded.
    ConfirmReconfigure(*app);
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_FALSE(app->session.evolver.initiated);
    EXPECT_EQ(app->session.generationProgress.load(), 0.0f);
    EXPECT_EQ(app->run.generationSeconds.load(), 0.0f);
    // `statistics.generations` is read under its mutex.
    std::lock_guard<std::mutex> lock(app->statistics.mutex);
    EXPECT_TRUE(app->statistics.generations.empty());
}

TEST_F(AppTest, LiveSettingsReachTheConstructedEvolverAtOnce)
{
    // The fixture builds with "Constant seed" on, so `keepEliteFitness` starts out true.
    ASSERT_TRUE(app->session.evolver.config.keepEliteFitness); // built with "Constant seed" on
    struct MaxTimeCase { float maxTime; int steps; };
    for (const MaxTimeCase& c : {MaxTimeCase{10.0f, 500}, MaxTimeCase{60.0f, 3000}, MaxTimeCase{180.0f, 9000}})
    {
        // `ChangeSetting` writes the member and passes it on to the built evolver's config and
        // `maxSteps` in the same call.
        ChangeSetting(app->session, &Settings::maxTime, c.maxTime);
        EXPECT_EQ(app->session.maxSteps, c.steps);
        EXPECT_EQ(app->session.evolver.config.maxSteps, static_cast<uint32_t>(c.steps));
        // Fitness earned in episodes of another length is stale: the next generation plays every
        // organism, and the elites keep theirs from then on.
        EXPECT_FALSE(app->session.evolver.config.keepEliteFitness);
        // Every `maxTime` change clears `keepEliteFitness` and sets `keepEliteFitnessPending`,
        // including the change to 60 seconds made while it was already cleared.
        EXPECT_TRUE(app->session.evolver.keepEliteFitnessPending);
    }

    ChangeSetting(app->session, &Settings::elitePercent, 0.25f);
    ChangeSetting(app->session, &Settings::mutationRate, 1.0f);
    ChangeSetting(app->session, &Settings::mutationType, 1);
    ChangeSetting(app->session, &Settings::crossoverType, 3);
    ChangeSetting(app->session, &Settings::selectionType, 1);
    ChangeSetting(app->session, &Settings::multithreadEpisodes, false);
    EXPECT_EQ(app->session.evolver.config.elitePercent, 0.25f);
    EXPECT_EQ(app->session.evolver.config.mutationRate, 1.0f);
    EXPECT_EQ(app->session.evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(app->session.evolver.config.crossoverType, CrossoverType::Arithmetic);
    EXPECT_EQ(app->session.evolver.config.selectionType, SelectionType::Ranked);
    EXPECT_FALSE(app->session.evolver.config.multithreadEpisodes);

    // Turning "Constant seed" off clears both flags; turning it back on only sets the pending
    // flag, so elites are replayed once before their fitness is kept.
    ChangeSetting(app->session, &Settings::constantSeed, false);
    EXPECT_FALSE(app->session.evolver.config.keepEliteFitness);
    EXPECT_FALSE(app->session.evolver.keepEliteFitnessPending);
    ChangeSetting(app->session, &Settings::constantSeed, true);
    EXPECT_FALSE(app->session.evolver.config.keepEliteFitness);
    EXPECT_TRUE(app->session.evolver.keepEliteFitnessPending);
}

TEST_F(AppTest, AMutationRateOfOneDoesNotStallBreeding)
{
    // Five-step episodes keep the three generations of each pass short.
    game->episodeLength = 5;
    // Mutation types 0 and 1; type 1 is `MutationType::Add`, as the live-settings test shows.
    for (int mutationType : {0, 1})
    {
        app->session.settings.mutationRate = 1.0f;
        app->session.settings.mutationType = mutationType;
        Construct(*app);
        WaitForBuild();
        for (int generation = 0; generation < 3; ++generation)
            GenerationRuns::RunOneGeneration(*app);
        // Each pass calls `Construct` again, which restarts the count, so 3 is expected both
        // times.
        EXPECT_EQ(app->session.evolver.generation, 3u) << "mutation type " << mutationType;
    }
}

TEST_F(AppTest, TheWindowHasThreeAppearances)
{
    Appearance constructed = AppearanceOf(*app);
    EXPECT_TRUE(constructed.upperLocked);
    EXPECT_FALSE(constructed.showConstruct);
    EXPECT_FALSE(constructed.lowerLocked);

    // The phase is moved back to Idle before the checks run, so a failed expectation cannot leave
    // the app looking busy to the rest of the test.
    ASSERT_TRUE(app->run.state.MoveTo(RunPhase::RunningOne));
    const Appearance running = AppearanceOf(*app);
    ASSERT_TRUE(app->run.state.MoveTo(RunPhase::Idle));
    EXPECT_TRUE(running.upperLocked);
    EXPECT_TRUE(running.lowerLocked);

    app->ResetEvolver();
    const Appearance open = AppearanceOf(*app);
    EXPECT_FALSE(open.upperLocked);
    EXPECT_TRUE(open.showConstruct);
    EXPECT_FALSE(open.lowerLocked);
}

TEST_F(AppTest, ChoosingAnotherGameSwitchesAtOnceToOneDefaultLayerUnconstructed)
{
    app->ResetEvolver();
    app->session.settings.hiddenLayerCount = 2;
    app->session.settings.hiddenLayerSizes = {9, 9};
    // Switching to game 0 leaves the evolver unconstructed with one layer of that game's default
    // size and resets the camera zoom to 100.
    ChangeGame(*app, 0);
    EXPECT_EQ(app->session.settings.gameIndex, 0);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, std::vector<int>{app->session.game->GetDefaultHiddenNodes()});
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_EQ(app->renderer.cameraZoom, 100.0f);
}

// ---- The window under a mouse and a keyboard ----

using ConfigureGui = GuiTest;

TEST_F(ConfigureGui, WhileConstructedTheUpperSectionIgnoresClicks)
{
    // The "+" button's ID is a child of the "Hidden layers" item ID, so it is found without text
    // of its own.
    const ImGuiID plus = GuiDriver::ChildId(GuiDriver::ItemId("Configure", "Hidden layers"), "+");
    ImVec2 at;
    ASSERT_TRUE(gui->Find("Configure", plus, at));
    gui->ClickAt(at);
    gui->Click("Configure", "Reset to default");
    // While constructed, neither the "+" click nor "Reset to default" takes effect: the fixture's
    // count of 1 and population of 100 stand.
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);
    EXPECT_EQ(app->session.settings.population, 100);
    EXPECT_TRUE(app->evolverConstructed);

    // Unlocked, the same clicks work.
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);
    // The same position, now unlocked, adds a second layer of size 1 after the existing 3.
    gui->ClickAt(at);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 2);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, (std::vector<int>{3, 1}));
}

TEST_F(ConfigureGui, RestartAndReconfigureOpensThePopupOnlyAfterAGeneration)
{
    const ImGuiID popup = GuiDriver::ItemId("Configure", "Reconfigure Evolver?");

    // Generation 0: reset at once, no popup; "Construct" takes the button's place.
    gui->Click("Configure", "Restart and Reconfigure");
    // `OpenPopupId` is 0 when no popup is open.
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
    EXPECT_FALSE(app->evolverConstructed);
    gui->Click("Configure", "Construct");
    gui->WaitForBuild();
    ASSERT_TRUE(app->evolverConstructed);

    GenerationRuns::RunOneGeneration(*app);
    ImVec2 button;
    ASSERT_TRUE(gui->Find("Configure", "Restart and Reconfigure", button));

    // "Cancel" changes nothing.
    gui->ClickAt(button);
    ASSERT_EQ(GuiDriver::OpenPopupId(), popup);
    ImGuiWindow* window = GuiDriver::OpenPopup();
    ASSERT_NE(window, nullptr);
    ImVec2 cancel;
    // "Cancel" is looked up by an ID made from the popup window's own ID stack and found under the
    // popup window's name.
    ASSERT_TRUE(gui->Find(window->Name, window->GetID("Cancel"), cancel));
    gui->ClickAt(cancel);
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->session.evolver.generation, 1u);

    // Neither does a click outside the popup.
    gui->ClickAt(button);
    ASSERT_EQ(GuiDriver::OpenPopupId(), popup);
    // A click at this point lands outside the popup, which closes it as a cancel would.
    gui->ClickAt(ImVec2(700, 600));
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
    EXPECT_TRUE(app->evolverConstructed);

    // "Confirm" drops the evolver.
    gui->ClickAt(button);
    window = GuiDriver::OpenPopup();
    ASSERT_NE(window, nullptr);
    ImVec2 confirm;
    ASSERT_TRUE(gui->Find(window->Name, window->GetID("Confirm"), confirm));
    // Only "Confirm" drops the evolver, just as `ConfirmReconfigure` did in the handler test.
    gui->ClickAt(confirm);
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_FALSE(app->session.evolver.initiated);
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
}

TEST_F(ConfigureGui, TypedValuesStayInTheWidgetsRanges)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);

    gui->TypeInto("Configure", "Hidden layers", "9", false);
    // "9" lands as 5, the top of the hidden-layer range, and the sizes vector grows to match.
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 5);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes.size(), 5u);
    gui->TypeInto("Configure", "Hidden layers", "0", false);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);

    // Numbers beyond int are clamped as typed, not wrapped round (99999999999 would wrap to
    // 1215752191, 3000000000 to a negative number).
    gui->TypeInto("Configure", "Hidden layers", "4294967298", false);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 5);
    gui->TypeInto("Configure", "Hidden layers", "1", false);
    EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);

    // The first field of the "Nodes per layer" row is child 0 of that row's ID.
    const ImGuiID firstField = GuiDriver::ChildId(GuiDriver::ItemId("Configure", "Nodes per layer"), 0);
    ImVec2 field;
    ASSERT_TRUE(gui->Find("Configure", firstField, field));
    struct Typed
    {
        const char* text;
        int nodes;
    } typedNodes[] = {{"250", 100}, {"0", 1}, {"99999999999", 100}, {"-3000000000", 1}, {"42", 42}};
    for (const Typed& typed : typedNodes)
    {
        gui->TypeAt(field, typed.text, false);
        gui->Frame();
        EXPECT_EQ(app->session.settings.hiddenLayerSizes, std::vector<int>{typed.nodes}) << typed.text;
    }
    // Growing to two layers keeps the typed 42 and appends a layer of 1.
    gui->TypeInto("Configure", "Hidden layers", "2", false);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, (std::vector<int>{42, 1}));

    // The population range is 100 to 5000, both for values inside int and for 3000000000, which is
    // beyond it.
    gui->TypeInto("Configure", "Population", "0", true);
    EXPECT_EQ(app->session.settings.population, 100);
    gui->TypeInto("Configure", "Population", "99999", true);
    EXPECT_EQ(app->session.settings.population, 5000);
    gui->TypeInto("Configure", "Population", "200", true);
    gui->TypeInto("Configure", "Population", "3000000000", true);
    EXPECT_EQ(app->session.settings.population, 5000);

    // 5 clamps up to the 10-second minimum, which gives 500 steps at 50 a second.
    gui->TypeInto("Configure", "Max time", "5", true);
    EXPECT_EQ(app->session.settings.maxTime, 10.0f);
    EXPECT_EQ(app->session.maxSteps, 500);

    const float rate = app->session.settings.mutationRate;
    // Typed "nan" keeps the rate that was there before.
    gui->TypeInto("Configure", "Mutation Rate", "nan", true);
    EXPECT_EQ(app->session.settings.mutationRate, rate);
    gui->TypeInto("Configure", "Mutation Rate", "7", true);
    EXPECT_EQ(app->session.settings.mutationRate, 1.0f);
    // The clamped rate reaches the evolver's config at once, as it did in the handler test.
    EXPECT_EQ(app->session.evolver.config.mutationRate, 1.0f);
    gui->TypeInto("Configure", "Elite percent", "-2", true);
    EXPECT_EQ(app->session.settings.elitePercent, 0.0f);

    // Every value built is one the evolver accepts.
    gui->Click("Configure", "Construct");
    gui->WaitForBuild();
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->session.evolver.generationSize, 5000u);
    EXPECT_EQ(app->session.evolver.config.maxSteps, 500u);
    EXPECT_EQ(app->session.evolver.organisms[0].network.layers[0].neuronCount, 42u);
}

TEST_F(ConfigureGui, TheGameComboSwitchesTheGame)
{
    gui->Click("Configure", "Restart and Reconfigure");
    gui->Click("Configure", "Game");
    ImGuiWindow* list = GuiDriver::OpenPopup();
    ASSERT_NE(list, nullptr);
    ImVec2 item;
    // The combo's list is a popup window of its own, so the item is found under the list's name
    // and ID.
    ASSERT_TRUE(gui->Find(list->Name, list->GetID("FlappyBird"), item));
    gui->ClickAt(item);
    EXPECT_EQ(app->session.settings.gameIndex, 0);
    EXPECT_EQ(app->session.settings.hiddenLayerSizes, std::vector<int>{app->session.game->GetDefaultHiddenNodes()});
    EXPECT_FALSE(app->evolverConstructed);
}

TEST_F(ConfigureGui, EverySliderKeepsTypedValuesInItsRowsRange)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);
    // Only rows drawn in the window (the `kInWindow` bit) are tried; a row of one algorithm is
    // shown by choosing that algorithm, and rows for every algorithm by choosing the GA.
    for (const SettingRow& row : SettingsTable())
    {
        if ((row.surfaces & kInWindow) == 0)
            continue;
        // A row of one algorithm shows only with that algorithm chosen.
        Settings chosen = app->session.settings;
        chosen.algorithm = row.algorithm == kEveryAlgorithm ? static_cast<int>(Algorithm::GA) : row.algorithm;
        app->session.ChangeSettings(chosen);
        // One frame is drawn after the algorithm change so the row exists before it is typed into.
        gui->Frame();
        if (row.kind == SettingKind::Int)
        {
            // -99999 and 99999 lie outside every row's range, so each must land on the row's own
            // minimum and maximum.
            gui->TypeInto("Configure", row.label, "-99999", true);
            EXPECT_EQ(app->session.settings.*row.intMember, static_cast<int>(row.min)) << row.label;
            gui->TypeInto("Configure", row.label, "99999", true);
            EXPECT_EQ(app->session.settings.*row.intMember, static_cast<int>(row.max)) << row.label;
        }
        else if (row.kind == SettingKind::Float)
        {
            gui->TypeInto("Configure", row.label, "-99999", true);
            EXPECT_EQ(app->session.settings.*row.floatMember, static_cast<float>(row.min)) << row.label;
            gui->TypeInto("Configure", row.label, "99999", true);
            EXPECT_EQ(app->session.settings.*row.floatMember, static_cast<float>(row.max)) << row.label;
        }
    }
}

TEST_F(ConfigureGui, EveryComboOffersItsRowsWindowChoicesAndNoMore)
{
    // The fixture is left constructed here, so these combos, which are not in the upper section,
    // must still work.
    for (const SettingRow& row : SettingsTable())
    {
        // The algorithm's combo hides the GA's own rows; it has a test of its own.
        if ((row.surfaces & kInWindow) == 0 || row.kind != SettingKind::Choice || row.intMember == &Settings::algorithm)
            continue;
        gui->Click("Configure", row.label);
        ImGuiWindow* list = GuiDriver::OpenPopup();
        ASSERT_NE(list, nullptr) << row.label;
        // A combo's items are numbered: item i's id is its text under i.
        const auto itemId = [&](int i) {
            return GuiDriver::ChildId(GuiDriver::ChildId(list->ID, i), row.choices[static_cast<size_t>(i)]);
        };
        ImVec2 item;
        for (int i = 0; i < static_cast<int>(row.choices.size()); ++i)
        {
            // An item is found only when its index is below `windowChoices`; any choices past it
            // exist in the table but are not offered in the window.
            EXPECT_EQ(gui->Find(list->Name, itemId(i), item), i < row.windowChoices)
                << row.label << " " << row.choices[static_cast<size_t>(i)];
        }
        // The last offered choice is picked, so every combo ends on its highest window choice.
        ASSERT_TRUE(gui->Find(list->Name, itemId(row.windowChoices - 1), item)) << row.label;
        gui->ClickAt(item);
        EXPECT_EQ(app->session.settings.*row.intMember, row.windowChoices - 1) << row.label;
    }
    // Each choice reached the evolver through the session's one way in.
    EXPECT_EQ(app->session.evolver.config.mutationType, MutationType::Add);
    EXPECT_EQ(app->session.evolver.config.crossoverType, CrossoverType::ArithmeticProportional);
    EXPECT_EQ(app->session.evolver.config.selectionType, SelectionType::Ranked);
}

// "Algorithm" is a combo of the upper section; choosing a strategy shows its own rows and hides
// the GA's operators, and choosing the GA again brings them back.
TEST_F(ConfigureGui, TheAlgorithmComboShowsOnlyTheChosenAlgorithmsRows)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);
    // A fatal assertion inside this lambda returns only from the lambda, so the test goes on after
    // a failed choice.
    const auto choose = [&](Algorithm algorithm) {
        gui->Click("Configure", "Algorithm");
        ImGuiWindow* list = GuiDriver::OpenPopup();
        ASSERT_NE(list, nullptr);
        const int index = static_cast<int>(algorithm);
        ImVec2 item;
        // The item ID is built the same way as in the combo test: the index under the list, then
        // the algorithm's name.
        ASSERT_TRUE(gui->Find(list->Name, GuiDriver::ChildId(GuiDriver::ChildId(list->ID, index), AlgorithmName(index)), item));
        gui->ClickAt(item);
        gui->Frame();
        EXPECT_EQ(app->session.settings.algorithm, index);
    };
    ImVec2 at;
    choose(Algorithm::Snes);
    EXPECT_TRUE(gui->Find("Configure", "SNES sigma", at));
    EXPECT_FALSE(gui->Find("Configure", "CMA-ES sigma", at));
    EXPECT_FALSE(gui->Find("Configure", "Mutation Rate", at));
    // "Episodes" is a row shared by every algorithm, so it stays visible under SNES.
    EXPECT_TRUE(gui->Find("Configure", "Episodes", at)) << "every algorithm's row";
    gui->TypeInto("Configure", "SNES sigma", "0.25", true);
    EXPECT_EQ(app->session.settings.snesSigma, 0.25f);

    choose(Algorithm::CmaEs);
    EXPECT_TRUE(gui->Find("Configure", "CMA-ES sigma", at));
    EXPECT_FALSE(gui->Find("Configure", "SNES sigma", at));

    choose(Algorithm::GA);
    EXPECT_TRUE(gui->Find("Configure", "Mutation Rate", at));
    EXPECT_FALSE(gui->Find("Configure", "CMA-ES sigma", at));
    gui->Click("Configure", "Construct");
    gui->WaitForBuild();
    // After building with the GA chosen, the config has no `nextPopulation` step.
    EXPECT_EQ(app->session.evolver.config.nextPopulation, nullptr) << "the GA breeds itself";
}

// ---- "Construct" off the drawing thread ----

namespace
{
    // A CountingGame whose packs, when made off the thread that made the game (the GUI thread),
    // hold the build at the second one until the test opens the gate or the build is given up:
    // a build that lasts as long as the test needs. It can also fail at that pack.
    class GatedGame : public CountingGame
    {
    public:
        // This says how the second off-thread pack fails, if it fails at all.
        enum class Failure
        {
            None,
            OutOfMemory, // std::bad_alloc
            Error,       // std::runtime_error(kError)
        };
        // The `std::runtime_error` message, which the failure test expects to find after
        // "Construct failed: " in the window.
        static constexpr const char* kError = "no room for the cars";

        // `open` is the gate, and the test flips it from the GUI thread while the build thread
        // waits on it.
        std::atomic<bool> open{false};
        std::atomic<Failure> failure{Failure::None};
        // `abandon` must be set before any build off the GUI thread reaches the gate, because it
        // is dereferenced without a check.
        const std::atomic<bool>* abandon = nullptr; // the session's abandonBuild
        // This counts packs made off the GUI thread, and it is mutable because `CreatePack` is
        // const.
        mutable std::atomic<int> packsOffGuiThread{0};

        DataPack* CreatePack() const override
        {
            // `fetch_add` returns the count before it is incremented, so only the second
            // off-thread pack throws or waits; the counter is raised before the wait, which is how
            // the test knows the build has reached the gate.
            if (std::this_thread::get_id() != guiThread && packsOffGuiThread.fetch_add(1) == 1)
            {
                if (failure == Failure::OutOfMemory)
                    throw std::bad_alloc();
                if (failure == Failure::Error)
                    throw std::runtime_error(kError);
                // The yield loop spins until the test opens the gate or the session gives up the
                // build; in either case the pack is still made normally.
                while (!open && !abandon->load())
                    std::this_thread::yield();
            }
            return CountingGame::CreatePack();
        }

    private:
        // This is captured when the game is constructed, which happens in `SetUp` on the thread
        // that draws frames.
        std::thread::id guiThread = std::this_thread::get_id();
    };

    class ConstructGui : public GuiTest
    {
    protected:
        GatedGame* gated = nullptr;

        // The fixture's game is swapped for a gated one at index 1; the first "Construct" runs
        // with the gate open so every test starts constructed, and then the gate is shut and the
        // counter reset.
        void SetUp() override
        {
            GuiTest::SetUp();
            auto created = std::make_unique<GatedGame>();
            gated = created.get();
            // The base fixture's `game` pointer now refers to the gated game, while ownership
            // moves into the app through `SwitchToGame`.
            game = gated;
            gated->abandon = &app->session.abandonBuild;
            app->SwitchToGame(1, std::move(created));
            app->session.settings.population = 100;
            gated->open = true;
            gui->Click("Configure", "Construct");
            gui->WaitForBuild();
            ASSERT_TRUE(app->evolverConstructed);
            gated->open = false;
            gated->packsOffGuiThread = 0;
        }

        // "Construct" pressed; true once the build holds at the gate on another thread while
        // this one goes on drawing frames.
        bool ConstructAndReachTheGate()
        {
            gui->Click("Configure", "Construct");
            // Frames keep being drawn until the second off-thread pack has started, which is where
            // the build waits.
            return gui->RunFramesUntil([&] { return gated->packsOffGuiThread.load() >= 2; });
        }
    };
}

TEST_F(ConstructGui, TheWindowStaysLiveWithAProgressLineAndASecondConstructStartsNothing)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);
    const int otherPacks = CountingGame::CountingPack::liveCount.load();

    // Had the build run on the drawing thread, no pack would count as off-thread, and the frames
    // would run out while waiting.
    ASSERT_TRUE(ConstructAndReachTheGate()) << "the population was built on the drawing thread";
    EXPECT_TRUE(app->BuildInProgress());
    EXPECT_TRUE(app->RunInProgress());
    EXPECT_FALSE(app->evolverConstructed);
    // Every organism filled and one pack made, out of an organism and a pack each.
    EXPECT_FLOAT_EQ(app->BuildProgress(), 101.0f / 200.0f);

    // With the pointer far off-screen no tooltip shows, so this is the windows' own text.
    const std::string text = gui->TextWithPointerAt(ImVec2(-1000.0f, -1000.0f));
    EXPECT_NE(text.find("Building 100 organisms: 5"), std::string::npos) << text;
    EXPECT_NE(text.find("Building the population: 5"), std::string::npos) << "in \"Data\": " << text;
    ImVec2 construct;
    ASSERT_TRUE(gui->Find("Configure", "Construct", construct));
    const std::string tooltip = gui->TextWithPointerAt(construct);
    EXPECT_NE(tooltip.find("The population is being built: wait until it is ready"), std::string::npos) << tooltip;

    // A second "Construct", "Reset to default" or run, by click or by handler, starts nothing.
    gui->ClickAt(construct);
    Construct(*app);
    ResetToDefault(*app);
    EXPECT_FALSE(app->StartBuild(true));
    gui->Click("Data", "Run Generation");
    EXPECT_EQ(app->run.state.Phase(), RunPhase::Building);
    EXPECT_EQ(app->session.settings.population, 100);

    // Opening the gate lets the held pack, and the rest of the build, finish.
    gated->open = true;
    gui->WaitForBuild();
    EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
    EXPECT_TRUE(app->evolverConstructed);
    ASSERT_TRUE(app->session.evolver.initiated);
    EXPECT_EQ(app->session.evolver.generationSize, 100u);
    // One build, one population's packs.
    EXPECT_EQ(gated->packsOffGuiThread.load(), 100);
    EXPECT_EQ(CountingGame::CountingPack::liveCount.load(), otherPacks + 100);
    // Finished as a build on the drawing thread is: organism 0's preview, paused.
    EXPECT_TRUE(app->preview.running);
    EXPECT_TRUE(app->preview.isAI);
    EXPECT_EQ(app->preview.organismIndex, 0);
    EXPECT_EQ(app->preview.speed, 0);
    ImVec2 restart;
    EXPECT_TRUE(gui->Find("Configure", "Restart and Reconfigure", restart));
}

TEST_F(ConstructGui, ClosingTheWindowDuringABuildGivesItUpAndReleasesEverything)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_TRUE(ConstructAndReachTheGate());

    // Destroying the app mid-build must end the build at the gate through `abandon` and free every
    // pack, including those made before the gate.
    app.reset();
    EXPECT_EQ(CountingGame::CountingPack::liveCount.load(), 0);
}

TEST_F(ConstructGui, AFailedBuildLeavesNothingBuiltAndSaysWhy)
{
    // The failures are thrown before the wait, so the gate is opened only to let the successful
    // rebuild in each case run through.
    gated->open = true; // the failures come before the gate
    struct Case
    {
        GatedGame::Failure failure;
        const char* message;
    };
    const Case cases[] = {
        {GatedGame::Failure::OutOfMemory, "Out of memory: lower Population or the hidden layers"},
        {GatedGame::Failure::Error, "Construct failed: no room for the cars"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        gui->Click("Configure", "Restart and Reconfigure");
        ASSERT_FALSE(app->evolverConstructed);
        const int otherPacks = CountingGame::CountingPack::liveCount.load();
        // The counter is reset so that the throw comes at the second off-thread pack of this
        // build.
        gated->failure = c.failure;
        gated->packsOffGuiThread = 0;
        gui->Click("Configure", "Construct");
        gui->WaitForBuild();

        EXPECT_FALSE(app->evolverConstructed);
        EXPECT_FALSE(app->session.evolver.initiated);
        // A failed build leaves no packs behind, and the live count returns to what it was before
        // the build.
        EXPECT_TRUE(app->session.organismPacks.empty());
        EXPECT_EQ(CountingGame::CountingPack::liveCount.load(), otherPacks);
        EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
        // The reason for the failure is shown in the windows' own text, not only in a tooltip.
        EXPECT_NE(gui->TextWithPointerAt(ImVec2(-1000.0f, -1000.0f)).find(c.message), std::string::npos);

        // The next "Construct" builds.
        gated->failure = GatedGame::Failure::None;
        gui->Click("Configure", "Construct");
        gui->WaitForBuild();
        EXPECT_TRUE(app->evolverConstructed);
        EXPECT_EQ(app->session.organismPacks.size(), 100u);
        // A successful build clears the earlier message.
        EXPECT_EQ(gui->TextWithPointerAt(ImVec2(-1000.0f, -1000.0f)).find(c.message), std::string::npos);
    }
}

// ---- Greyed-out controls say why; settings show their help ----

namespace
{
    // The situations in which controls are greyed out, reached from a constructed, idle
    // workbench with its preview running, and left back there.
    enum class Situation
    {
        // These are reached from the constructed, idle fixture with its preview running.
        Idle,
        RunningOne,
        RunningMany,
        Stopping,
        PreviewEnded,
        // `Leave` does not rebuild the population, so this state can only come after all the
        // others.
        NotConstructed, // last: it drops the population
    };

    // An `ASSERT` here returns only from `Reach`; the caller's later `Find` and checks still run.
    void Reach(Application& app, Situation situation)
    {
        switch (situation)
        {
        case Situation::Idle:
            break;
        case Situation::RunningOne:
        case Situation::RunningMany:
            // Both running states are single moves from Idle; `Stopping` is reached only through
            // `RunningMany`.
            ASSERT_TRUE(app.run.state.MoveTo(situation == Situation::RunningOne ? RunPhase::RunningOne
                                                                                : RunPhase::RunningMany));
            break;
        case Situation::Stopping:
            ASSERT_TRUE(app.run.state.MoveTo(RunPhase::RunningMany));
            ASSERT_TRUE(app.run.state.MoveTo(RunPhase::Stopping));
            break;
        case Situation::PreviewEnded:
            app.preview.running = false;
            break;
        case Situation::NotConstructed:
            app.ResetEvolver();
            break;
        }
    }

    void Leave(Application& app)
    {
        // The result of `MoveTo` is ignored, since the move is made even from Idle, where no
        // change is needed.
        app.run.state.MoveTo(RunPhase::Idle);
        app.preview.running = true;
    }
}

TEST_F(ConfigureGui, EveryGreyedOutControlSaysWhyWhenThePointerRestsOnIt)
{
    ASSERT_TRUE(app->preview.running);
    constexpr const char* kRestartFirst = "press \"Restart and Reconfigure\" first";
    constexpr const char* kConstructFirst = "press \"Construct\" in \"Configure\" first";
    constexpr const char* kStopFirst = "stop them with \"Running...\" in \"Data\" first";
    constexpr const char* kWaitForGeneration = "A generation is running: wait until it ends";
    constexpr const char* kWaitForStop = "The run stops when this generation ends";
    constexpr const char* kPreviewEnded = "The preview has ended";
    // Every reason is listed so each case can check that no other reason shows alongside its own.
    const char* const reasons[] = {kRestartFirst, kConstructFirst, kStopFirst, kWaitForGeneration, kWaitForStop,
                                   kPreviewEnded};
    struct Case
    {
        Situation situation;
        const char* window;
        const char* item;
        const char* reason; // null: the control is usable and says nothing of the kind
    };
    // The cases are grouped by situation, and `NotConstructed` is last because `Leave` cannot undo
    // it.
    const Case cases[] = {
        {Situation::Idle, "Configure", "Population", kRestartFirst},
        {Situation::Idle, "Configure", "Hidden layers", kRestartFirst},
        {Situation::Idle, "Configure", "Reset to default", kRestartFirst},
        {Situation::Idle, "Configure", "Suggested settings", kRestartFirst},
        {Situation::Idle, "Configure", "Max time", nullptr},
        {Situation::Idle, "Configure", "Restart and Reconfigure", nullptr},
        {Situation::Idle, "Data", "Run Generation", nullptr},
        {Situation::Idle, "Test", "Step", nullptr},
        {Situation::RunningMany, "Configure", "Max time", kStopFirst},
        {Situation::RunningMany, "Configure", "Mutation Type", kStopFirst},
        {Situation::RunningMany, "Configure", "Restart and Reconfigure", kStopFirst},
        {Situation::RunningMany, "Configure", "Population", kStopFirst},
        {Situation::RunningMany, "Data", "Run Generation", kStopFirst},
        {Situation::RunningMany, "Data", "Running...", nullptr},
        {Situation::RunningMany, "Test", "Best", kStopFirst},
        {Situation::RunningMany, "Test", "Step", kStopFirst},
        {Situation::RunningOne, "Configure", "Mutation Rate", kWaitForGeneration},
        {Situation::RunningOne, "Data", "Run Generations", kWaitForGeneration},
        {Situation::Stopping, "Data", "Run Generations", kWaitForStop},
        {Situation::PreviewEnded, "Test", "Step", kPreviewEnded},
        {Situation::PreviewEnded, "Test", "Best", nullptr},
        {Situation::NotConstructed, "Data", "Run Generation", kConstructFirst},
        {Situation::NotConstructed, "Test", "Random", kConstructFirst},
        {Situation::NotConstructed, "Test", "Step", kConstructFirst},
        {Situation::NotConstructed, "Configure", "Population", nullptr},
        {Situation::NotConstructed, "Configure", "Construct", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.window) + " \"" + c.item + "\"");
        Reach(*app, c.situation);
        ImVec2 at;
        ASSERT_TRUE(gui->Find(c.window, c.item, at));
        // `TextWithPointerAt` gathers the text shown with the pointer resting on the control,
        // tooltip included.
        const std::string shown = gui->TextWithPointerAt(at);
        if (c.reason != nullptr)
        {
            EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        }
        for (const char* other : reasons)
        {
            // These are pointer comparisons, which hold because every case uses the same named
            // constants; a case with a null reason requires all six to be absent.
            if (other != c.reason)
            {
                EXPECT_EQ(shown.find(other), std::string::npos) << shown;
            }
        }
        // Away from the control the reason goes.
        if (c.reason != nullptr)
        {
            // With the pointer moved away, the tooltip's reason must not show anywhere else.
            EXPECT_EQ(gui->TextWithPointerAt(ImVec2(-1000.0f, -1000.0f)).find(c.reason), std::string::npos);
        }
        Leave(*app);
    }
}

TEST_F(ConfigureGui, EverySettingShowsItsHelpTextAsItsTooltip)
{
    gui->Click("Configure", "Restart and Reconfigure");
    ASSERT_FALSE(app->evolverConstructed);
    // Each row is shown the same way as in the slider test: its own algorithm is chosen, or the GA
    // for rows shared by every algorithm.
    for (const SettingRow& row : SettingsTable())
    {
        if ((row.surfaces & kInWindow) == 0)
            continue;
        SCOPED_TRACE(row.label);
        Settings chosen = app->session.settings;
        chosen.algorithm = row.algorithm == kEveryAlgorithm ? static_cast<int>(Algorithm::GA) : row.algorithm;
        app->session.ChangeSettings(chosen);
        gui->Frame();
        // The layer sizes are a row of fields: the first one stands for the row.
        const ImGuiID id = row.kind == SettingKind::LayerSizes
                               ? GuiDriver::ChildId(GuiDriver::ItemId("Configure", row.label), 0)
                               : GuiDriver::ItemId("Configure", row.label);
        ImVec2 at;
        ASSERT_TRUE(gui->Find("Configure", id, at));
        const std::string shown = gui->TextWithPointerAt(at);
        // The help as the table words it, after its first letter (the tooltip starts a sentence).
        EXPECT_NE(shown.find(row.help + 1), std::string::npos) << shown;
        if (row.kind == SettingKind::Int || row.kind == SettingKind::Float)
        {
            // Int and Float rows also show their range, in the form `RangeText` gives for the row.
            EXPECT_NE(shown.find(RangeText(row)), std::string::npos) << shown;
        }
    }

    // A greyed-out setting shows its help and why it is greyed out.
    gui->Click("Configure", "Construct");
    gui->WaitForBuild();
    ImVec2 population;
    ASSERT_TRUE(gui->Find("Configure", "Population", population));
    const std::string shown = gui->TextWithPointerAt(population);
    EXPECT_NE(shown.find(FindSetting("Population")->help + 1), std::string::npos) << shown;
    EXPECT_NE(shown.find("Restart and Reconfigure\" first"), std::string::npos) << shown;
}
