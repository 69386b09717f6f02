/*
 * Checks the "Test" tool window in two layers: table-driven cases for its helpers (choosing the
 * best or a random organism, a grid cell's colour and label), then the live window clicked through
 * the GUI fixture. The GUI tests write fitness straight into the session's evolver, click controls
 * by window and label, and read back the preview state, the open popup, the session's game random
 * engine and the recording's results. Tests that start a run or a recording draw frames until the
 * worker is done before checking what it left behind.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/TestWindow.h"
#include "tests/app/AppFixture.h"
#include "app/GenerationRuns.h"
#include "tests/app/GuiDriver.h"
#include "session/GameTable.h"
#include "session/StrategyBridge.h"
#include "support/TestFolder.h"

using namespace TestWindow;

TEST(TestWindowChoices, BestTakesTheLowestIndexOfTheHighestFitness)
{
    // Each case's text is streamed after the expectation, so a failure names the case.
    struct Case { const char* what; std::vector<float> fitness; int best; };
    // Worked cases: {1, 7, 3, 7} gives 1, the first of the two sevens; NaN entries are passed
    // over, so {NaN, 2, NaN, 5} gives 3; when nothing is comparable the answer falls back to index
    // 0.
    const Case cases[] = {
        {"all zero before the first generation", {0, 0, 0, 0}, 0},
        {"a tie", {1, 7, 3, 7}, 1},
        {"all negative", {-4, -2, -9}, 1},
        {"not a number never wins", {NAN, 2, NAN, 5}, 3},
        {"only not a number", {NAN, NAN}, 0},
        {"infinity wins", {3, INFINITY, 4}, 1},
    };
    for (const Case& c : cases)
    {
        // Organisms are default-constructed and only their fitness is set; the helper reads a
        // pointer and a count.
        std::vector<Organism> organisms(c.fitness.size());
        for (size_t i = 0; i < c.fitness.size(); ++i)
            organisms[i].fitness = c.fitness[i];
        EXPECT_EQ(BestOrganismIndex(organisms.data(), static_cast<uint32_t>(organisms.size())), c.best) << c.what;
    }
}

TEST(TestWindowChoices, RandomIsAUniformDrawThatAdvancesTheGameEngine)
{
    // Two engines with the same seed: `same` replays the draw the helper should make, so every
    // call must use exactly one UniformInt over 0 to count - 1 inclusive.
    MinStdRandom random(12345);
    MinStdRandom same(12345);
    std::vector<int> seen(7, 0);
    // Seven hundred draws over seven indices average one hundred each; requiring more than fifty
    // each is a loose check of uniformity.
    for (int i = 0; i < 700; ++i)
    {
        const int index = RandomOrganismIndex(random, 7);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 7);
        EXPECT_EQ(index, static_cast<int>(same.UniformInt(0, 6)));
        ++seen[index];
    }
    for (int count : seen)
        EXPECT_GT(count, 50);
}

TEST(TestWindowGrid, CellsGoFromRedAtTheLowerBoundToGreenAtTheUpper)
{
    struct Case { const char* what; float fitness, low, high, red, green; };
    // Worked middle case: (5 - -1) / (11 - -1) = 0.5, so red and green are both 0.5. Equal bounds
    // give the same half-and-half instead of dividing by zero, values outside the bounds are
    // clamped, and NaN counts as the lower bound.
    const Case cases[] = {
        {"lower bound", -1.0f, -1.0f, 11.0f, 1.0f, 0.0f},
        {"upper bound", 11.0f, -1.0f, 11.0f, 0.0f, 1.0f},
        {"middle", 5.0f, -1.0f, 11.0f, 0.5f, 0.5f},
        {"equal bounds after a build", 0.0f, 0.0f, 0.0f, 0.5f, 0.5f},
        {"below the bounds", -50.0f, 0.0f, 10.0f, 1.0f, 0.0f},
        {"above the bounds", 50.0f, 0.0f, 10.0f, 0.0f, 1.0f},
        {"not a number", NAN, 0.0f, 10.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const ImVec4 colour = CellColour(c.fitness, c.low, c.high);
        EXPECT_FLOAT_EQ(colour.x, c.red) << c.what;
        EXPECT_FLOAT_EQ(colour.y, c.green) << c.what;
        // Blue stays zero and alpha one in every case.
        EXPECT_EQ(colour.z, 0.0f) << c.what;
        EXPECT_EQ(colour.w, 1.0f) << c.what;
    }
}

TEST(TestWindowGrid, LabelsShowOneDecimalAndAnEmptySecondLine)
{
    struct Case { float fitness; const char* label; };
    // One decimal with rounding: 12.34 gives "12.3" and -3.96 gives "-4.0"; the trailing newline
    // leaves an empty second line in the cell.
    const Case cases[] = {{12.34f, "12.3\n"}, {0.0f, "0.0\n"}, {-3.96f, "-4.0\n"}, {1234.56f, "1234.6\n"}};
    char buffer[32];
    for (const Case& c : cases)
    {
        FormatCellLabel(c.fitness, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.label);
    }
}

// ---- The window under a mouse ----

class TestGui : public GuiTest
{
protected:

    // Cycles the given values over every organism of the generation: organism i gets fitnesses[i %
    // size], so six values repeat across a larger population.
    void SetFitness(const std::vector<float>& fitnesses)
    {
        for (uint32_t i = 0; i < app->session.evolver.generationSize; ++i)
            app->session.evolver.organisms[i].fitness = fitnesses[i % fitnesses.size()];
    }

    // The ID of grid cell index in the open "Choose Index" popup.
    ImGuiID CellId(ImGuiWindow* popup, int index)
    {
        char label[64];
        // The ID depends on the organism's fitness at the time of the call, so fitness must not
        // change between the popup's frame and this lookup.
        FormatCellLabel(app->session.evolver.organisms[index].fitness, label, sizeof(label));
        // The cell's label is pushed under its index, which is pushed under the popup's own ID.
        return GuiDriver::ChildId(GuiDriver::ChildId(popup->ID, index), label);
    }
};

TEST_F(TestGui, BestAndRandomStartThePreviewOfTheirOrganism)
{
    // The highest fitness, 9, first appears at index 2, so "Best" must preview organism 2.
    SetFitness({1, 2, 9, 3, 9, 0});
    // A nonzero speed beforehand shows that "Best" resets it to zero.
    app->preview.speed = 2;
    gui->Click("Test", "Best");
    EXPECT_EQ(app->preview.organismIndex, 2);
    EXPECT_TRUE(app->preview.isAI);
    EXPECT_EQ(app->preview.speed, 0);

    // A copy of the engine taken before the click replays the one draw "Random" should make; the
    // real engine must have moved on.
    const MinStdRandom before = app->session.gameRandom;
    MinStdRandom expected = before;
    const int index = static_cast<int>(expected.UniformInt(0, app->session.evolver.generationSize - 1));
    gui->Click("Test", "Random");
    EXPECT_EQ(app->preview.organismIndex, index);
    EXPECT_NE(app->session.gameRandom.state, before.state);
}

// An evolution strategy's run: "Centre" previews the strategy's centre, the network its champion
// export writes, and each generation's record has the centre's fitness for the "Centre" series.
TEST_F(TestGui, CentrePreviewsAStrategysCentre)
{
    // The default algorithm builds no optimizer, so there is no centre to show until the algorithm
    // is switched and the evolver rebuilt.
    EXPECT_EQ(app->session.optimizer, nullptr) << "the genetic algorithm has no centre";
    app->session.settings.algorithm = static_cast<int>(Algorithm::Snes);
    app->BuildEvolver();
    // Two whole generations, each run to completion, so two generation records exist.
    for (int generation = 0; generation < 2; ++generation)
    {
        app->StartRun(GenerationRuns::RunOneGeneration);
        ASSERT_TRUE(gui->RunFramesUntil([&] { return !app->RunInProgress(); }));
    }
    gui->Click("Test", "Centre");
    EXPECT_TRUE(app->preview.isAI);
    EXPECT_TRUE(app->preview.centre);
    ASSERT_NE(app->session.optimizer, nullptr);
    // The preview's network must hold the strategy's centre weights byte for byte, over all
    // weightCount floats.
    EXPECT_EQ(std::memcmp(app->preview.network.weights, app->session.optimizer->CentreWeights(app->session.evolver),
                          sizeof(float) * app->preview.network.weightCount),
              0);
    {
        // The generation records are read under the statistics mutex.
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        ASSERT_EQ(app->statistics.generations.size(), 2u);
        EXPECT_TRUE(app->statistics.generations.back().hasCentre);
    }
    // "Best" clears the centre flag again.
    gui->Click("Test", "Best");
    EXPECT_FALSE(app->preview.centre);
}

TEST_F(TestGui, TheGridHasACellPerOrganismAndACellStartsItsPreview)
{
    // A population of 105 is ten full rows and one cell alone on an eleventh; the rising fitness i
    // * 0.5 gives each cell a different label and so a different ID.
    app->session.settings.population = 105;
    app->BuildEvolver();
    std::vector<float> fitness(105);
    for (int i = 0; i < 105; ++i)
        fitness[i] = static_cast<float>(i) * 0.5f;
    SetFitness(fitness);

    // First and last cell of the first row, the first of the second row and the lone last cell.
    for (int index : {0, 9, 10, 104})
    {
        gui->Click("Test", "Choose");
        ImGuiWindow* popup = GuiDriver::OpenPopup();
        ASSERT_NE(popup, nullptr);
        // The popup is the "Choose Index" item of the "Test" window.
        EXPECT_EQ(GuiDriver::OpenPopupId(), GuiDriver::ItemId("Test", "Choose Index"));
        ImVec2 cell;
        ASSERT_TRUE(gui->Find(popup->Name, CellId(popup, index), cell)) << "cell " << index;
        // Eleven rows of ten cells, 25 pixels high and 4 apart; ten cells of 50, 8 apart.
        EXPECT_FLOAT_EQ(popup->ContentSize.y, 11 * TestWindow::kCellHeight + 10 * 4.0f);
        EXPECT_FLOAT_EQ(popup->ContentSize.x, 10 * TestWindow::kCellWidth + 9 * 8.0f);
        gui->ClickAt(cell);
        EXPECT_EQ(app->preview.organismIndex, index);
        // Clicking a cell also closes the popup, leaving no popup ID open.
        EXPECT_EQ(GuiDriver::OpenPopupId(), 0u) << "the popup closes";
    }
}

TEST_F(TestGui, TheGridClosesWhenARunStarts)
{
    // A long episode with a delay per step keeps the run going past the next frame, so the locked
    // state can be seen.
    game->episodeLength = 50;
    game->stepDelay = std::chrono::microseconds(50);
    gui->Click("Test", "Choose");
    ASSERT_NE(GuiDriver::OpenPopup(), nullptr);
    app->StartRun(GenerationRuns::RunOneGeneration);
    // One frame lets the window react to the run and close the grid.
    gui->Frame();
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
    EXPECT_TRUE(TestWindow::Locked(*app));
    ASSERT_TRUE(gui->RunFramesUntil([&] { return !app->RunInProgress(); }));
    EXPECT_FALSE(TestWindow::Locked(*app));
}

TEST_F(TestGui, ManualPlaySpeedsAndSingleSteps)
{
    // "Start" must call the game's BeginPlay exactly once and begin a manual, not AI, preview from
    // step zero.
    const int beginPlay = game->beginPlayCalls;
    gui->Click("Test", "Start");
    EXPECT_EQ(game->beginPlayCalls, beginPlay + 1);
    EXPECT_FALSE(app->preview.isAI);
    EXPECT_TRUE(app->preview.running);
    EXPECT_EQ(app->preview.speed, 0);
    EXPECT_EQ(app->preview.step, 0u);
    EXPECT_EQ(app->preview.fitness, 0.0f);

    const ImGuiID speedTable = GuiDriver::ItemId("Test", "speed");
    const char* const labels[] = {"Pause", "Play", ">", ">>"};
    // Clicked out of order so each click must set the speed to that cell's own position: Pause 0,
    // Play 1, ">" 2, ">>" 3.
    for (int k : {3, 1, 2, 0})
    {
        ImVec2 cell;
        ASSERT_TRUE(gui->Find("Test", GuiDriver::ChildId(speedTable, labels[k]), cell)) << labels[k];
        gui->ClickAt(cell);
        EXPECT_EQ(app->preview.speed, k);
    }

    // Paused, each "Step" makes exactly one step.
    for (uint32_t step = 1; step <= 3; ++step)
    {
        gui->Click("Test", "Step");
        EXPECT_EQ(app->preview.step, step);
    }

    // Stopped, "Step" and the speed cells are greyed out and do nothing.
    app->preview.running = false;
    // With the preview stopped, neither "Step" nor ">>" may change the step count of three or the
    // speed of zero.
    gui->Click("Test", "Step");
    ImVec2 fastest;
    ASSERT_TRUE(gui->Find("Test", GuiDriver::ChildId(speedTable, ">>"), fastest));
    gui->ClickAt(fastest);
    EXPECT_EQ(app->preview.step, 3u);
    EXPECT_EQ(app->preview.speed, 0);
}

TEST_F(TestGui, WithoutAnEvolverEveryControlIsLocked)
{
    // With no evolver, "Start" calls no BeginPlay and "Choose" opens no popup.
    app->ResetEvolver();
    EXPECT_TRUE(TestWindow::Locked(*app));
    const int beginPlay = game->beginPlayCalls;
    gui->Click("Test", "Start");
    gui->Click("Test", "Choose");
    EXPECT_EQ(game->beginPlayCalls, beginPlay);
    EXPECT_EQ(GuiDriver::OpenPopupId(), 0u);
}

TEST_F(TestGui, NewStartPlaysThePreviewedOrganismFromAnotherStartStateAndLeavesTheTrainingsAlone)
{
    SetFitness({1, 2, 9, 3, 9, 0});
    gui->Click("Test", "Best");
    // The training start state, engine and start value are kept to show "New start" draws from a
    // source of its own.
    const std::vector<float> trainingInputs = app->preview.inputs;
    const MinStdRandom trainingEngine = app->session.gameRandom;
    const float trainingStart = static_cast<const CountingGame::CountingPack&>(app->session.game->GetStartPack()).startValue;

    // The training inputs are seen first, so even the first new start must differ from them.
    std::vector<std::vector<float>> seen = {trainingInputs};
    for (int click = 0; click < 3; ++click)
    {
        gui->Click("Test", "New start");
        EXPECT_EQ(app->preview.organismIndex, 2);
        EXPECT_TRUE(app->preview.isAI);
        EXPECT_TRUE(app->preview.running);
        EXPECT_EQ(app->preview.step, 0u);
        // The inputs show the start state: every click a new one.
        for (const std::vector<float>& inputs : seen)
            EXPECT_NE(app->preview.inputs, inputs) << "click " << click;
        seen.push_back(app->preview.inputs);
    }
    // After three new starts the training engine and the start pack's value are unchanged.
    EXPECT_EQ(app->session.gameRandom.state, trainingEngine.state);
    EXPECT_EQ(static_cast<const CountingGame::CountingPack&>(app->session.game->GetStartPack()).startValue, trainingStart);
    gui->Click("Test", "Best");
    // "Best" goes back to the training start state.
    EXPECT_EQ(app->preview.inputs, trainingInputs);
}

// "Record" films on a worker while the window keeps drawing; "Stop" leaves no file.
TEST_F(TestGui, RecordFilmsThePreviewFromItsStartAndStopLeavesNoFile)
{
    const TestFolder folder("workbench-record");
    // The clip goes into a subfolder, films/, of the test folder.
    const std::string clip = (folder / "films/best.gif").string();
    // A game of the game table: the clip is filmed on a game of its own made from the table.
    app->SwitchGame(FindGame("Snake")->index);
    app->BuildEvolver();
    app->evolverConstructed = true;
    gui->Click("Test", "Best");
    // A small, short clip finishes quickly.
    app->recording.settings.width = 64;
    app->recording.settings.height = 48;
    app->recording.settings.fps = 10;
    std::snprintf(app->recording.path, sizeof app->recording.path, "%s", clip.c_str());
    gui->Click("Test", "Record");
    // A short clip may already be done by the time of this check, hence either state passes.
    EXPECT_TRUE(app->recording.Busy() || app->recording.done.load());
    ASSERT_TRUE(gui->RunFramesUntil([&] { return !app->recording.Busy(); }));
    // rfind at position zero tests the message for the prefix "Wrote ".
    EXPECT_EQ(app->recording.message.rfind("Wrote ", 0), 0u) << app->recording.message;
    EXPECT_TRUE(std::filesystem::exists(clip));

    // A long clip stopped at once: nothing at its path, nothing beside it.
    app->recording.settings = DefaultClipSettings();
    const std::string stopped = (folder / "stopped.mp4").string();
    std::snprintf(app->recording.path, sizeof app->recording.path, "%s", stopped.c_str());
    gui->Click("Test", "Record");
    ASSERT_TRUE(app->recording.Busy());
    app->StopRecording();
    ASSERT_TRUE(gui->RunFramesUntil([&] { return !app->recording.Busy(); }));
    EXPECT_EQ(app->recording.message, "Stopped: no file written");
    EXPECT_FALSE(std::filesystem::exists(stopped));
    // Only the films subfolder from the first clip is left in the folder, so the stopped recording
    // left no partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// Manual play is logged from a fresh start while it is played and filmed at "Stop".
TEST_F(TestGui, RecordedManualPlayIsFilmedFromItsLoggedSteps)
{
    const TestFolder folder("workbench-record");
    const std::string clip = (folder / "manual.webm").string();
    app->SwitchGame(FindGame("Snake")->index);
    app->BuildEvolver();
    app->evolverConstructed = true;
    app->recording.settings.width = 64;
    app->recording.settings.height = 48;
    std::snprintf(app->recording.path, sizeof app->recording.path, "%s", clip.c_str());
    // "Start" before "Record" makes the recording log manual play instead of filming an organism.
    gui->Click("Test", "Start");
    gui->Click("Test", "Record");
    ASSERT_TRUE(app->recording.loggingManual);
    // The fastest speed gathers logged steps quickly.
    app->preview.speed = 3;
    const size_t outputs = app->session.game->manualControls.size();
    ASSERT_TRUE(gui->RunFramesUntil([&] { return app->recording.controls.size() >= 20 * outputs || !app->preview.running; }));
    // The log holds one value per manual control per step, so its size divided by the control
    // count is the number of steps; the wait ends at twenty steps or when the game stops.
    const size_t steps = app->recording.controls.size() / outputs;
    ASSERT_GT(steps, 0u);
    // "##record" is an ID suffix that tells this "Stop" apart from other buttons labelled "Stop".
    gui->Click("Test", "Stop##record");
    ASSERT_TRUE(gui->RunFramesUntil([&] { return !app->recording.Busy(); }));
    EXPECT_EQ(app->recording.result.steps, steps);
    // The frame count must be the one ClipFrameCount derives from the logged steps and the clip
    // settings.
    EXPECT_EQ(app->recording.result.frames, ClipFrameCount(static_cast<uint32_t>(steps), app->recording.settings));
    EXPECT_TRUE(std::filesystem::exists(clip)) << app->recording.message;
}
