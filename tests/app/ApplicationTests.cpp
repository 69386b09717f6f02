/*
 * Tests the Application end to end in the virtual display: its start-up state, what BuildEvolver,
 * ResetEvolver and SwitchGame leave behind, how StepPreview paces the preview from frameSeconds,
 * how window events pass through the GUI back-end's callbacks to the game, and how a run on the
 * run thread interleaves with RunFrame on the test thread. Most tests use the AppTest fixture,
 * whose CountingGame counts each call the Application makes into it, so effects are checked as
 * counter differences. The run functions share state with the tests only through the atomics next
 * to them.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "session/GameTable.h"
#include "tests/app/AppFixture.h"

namespace
{
// Compares the raw bytes of both weight arrays. The weightCount > 0 check keeps two networks that
// both have no weights from counting as a match.
bool SameWeights(const NeuralNetwork& a, const NeuralNetwork& b)
{
    return a.weightCount == b.weightCount && a.weightCount > 0 &&
           std::memcmp(a.weights, b.weights, a.weightCount * sizeof(float)) == 0;
}

// The state a fresh build is expected to leave: the preview is running but at speed 0, so it is
// paused, at step 0 with no fitness, and plays a copy of organism 0's weights.
void ExpectPausedPreviewOfOrganismZero(const Application& app)
{
    EXPECT_TRUE(app.preview.running);
    EXPECT_TRUE(app.preview.isAI);
    EXPECT_EQ(app.preview.organismIndex, 0);
    EXPECT_EQ(app.preview.step, 0u);
    EXPECT_EQ(app.preview.speed, 0);
    EXPECT_EQ(app.preview.fitness, 0.0f);
    EXPECT_TRUE(SameWeights(app.preview.network, app.session.evolver.organisms[0].network));
}
} // namespace

// Builds the Application directly rather than through AppTest, because it checks the state the
// constructor leaves for the start-up game, before any game is switched in.
TEST(ApplicationStartUp, OpensTheStartUpGameWithAGenerationZeroPopulationAndAPausedPreview)
{
    Application app(kAppSeed);
    PinGraphicsDriver();
    ImGui::GetIO().IniFilename = nullptr;

    EXPECT_EQ(app.session.settings.gameIndex, StartupGameIndex());
    EXPECT_TRUE(app.evolverConstructed);
    ASSERT_TRUE(app.session.evolver.initiated);
    EXPECT_EQ(app.session.evolver.generationSize, 1000u);
    EXPECT_EQ(app.session.organismPacks.size(), 1000u);
    EXPECT_EQ(app.session.evolver.generation, 0u);
    EXPECT_EQ(app.session.settings.hiddenLayerCount, 1);
    EXPECT_EQ(app.session.settings.hiddenLayerSizes, std::vector<int>{app.session.game->GetDefaultHiddenNodes()});
    EXPECT_EQ(app.session.maxSteps, 3000);
    EXPECT_EQ(app.renderer.cameraZoom, 100.0f);
    // The evolver's user data points back at the owning session, so the evolver's callbacks can
    // reach it.
    EXPECT_EQ(app.session.evolver.config.userData, static_cast<EvolutionSession*>(&app.session));
    ExpectPausedPreviewOfOrganismZero(app);
    EXPECT_EQ(app.preview.inputs.size(), static_cast<size_t>(app.session.game->GetInputCount()));

    // A few frames of the real game: the paused preview stays at its start.
    for (int frame = 0; frame < 3; ++frame)
        app.RunFrame();
    // Even though three real frames have run, the preview is still at step 0 because its speed is
    // 0.
    EXPECT_EQ(app.preview.step, 0u);
    EXPECT_TRUE(app.preview.running);
}

// Fills the statistics under their mutex with a record and a plot range that are not zero, so the
// test can see that the build clears all of them.
TEST_F(AppTest, BuildWithPopulation200GivesTwoHundredPacksAndThePausedPreviewOfOrganismZero)
{
    {
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        app->statistics.generations = {GenerationRecord{.generation = 1, .average = 1.0f, .maximum = 2.0f, .minimum = 0.5f}};
        app->statistics.plotMaxFitness = 3.0f;
        app->statistics.plotMinFitness = -1.0f;
    }
    // One more BeginPlay call than before is expected: the preview restarting on organism 0.
    const int beginPlayBefore = game->beginPlayCalls;
    app->session.settings.population = 200;
    app->BuildEvolver();

    EXPECT_EQ(app->session.organismPacks.size(), 200u);
    EXPECT_EQ(app->session.evolver.generationSize, 200u);
    EXPECT_EQ(app->session.evolver.generation, 0u);
    ExpectPausedPreviewOfOrganismZero(*app);
    EXPECT_EQ(game->beginPlayCalls, beginPlayBefore + 1);
    EXPECT_TRUE(app->statistics.generations.empty());
    EXPECT_EQ(app->statistics.plotMaxFitness, 0.0f);
    EXPECT_EQ(app->statistics.plotMinFitness, 0.0f);
}

// CountingPack::liveCount counts the CountingPack objects alive at once. The fixture built 100, so
// liveCount − 100 gives the packs that are not part of the population.
TEST_F(AppTest, TwoBuildsInARowLeaveExactlyPopulationPacks)
{
    // The game's start pack and the preview's pack are the only others.
    const int otherPacks = CountingGame::CountingPack::liveCount - 100;
    // After two builds of 150, the count is again others + 150. This shows the first build's packs
    // were freed when the second build replaced them.
    app->session.settings.population = 150;
    app->BuildEvolver();
    app->BuildEvolver();
    EXPECT_EQ(app->session.organismPacks.size(), 150u);
    EXPECT_EQ(CountingGame::CountingPack::liveCount - otherPacks, 150);
}

// A reset drops the evolver and the population, but the game and the preview pack stay allocated.
TEST_F(AppTest, ResetDropsThePopulationStopsThePreviewAndLocksTheGame)
{
    app->ResetEvolver();
    EXPECT_FALSE(app->session.evolver.initiated);
    EXPECT_FALSE(app->evolverConstructed);
    EXPECT_TRUE(app->session.organismPacks.empty());
    EXPECT_FALSE(app->preview.running);
    EXPECT_NE(app->session.game, nullptr);
    EXPECT_NE(app->preview.pack, nullptr);

    // RunFrame is expected not to draw the game while no evolver is constructed.
    const int drawsBefore = game->drawCalls;
    app->RunFrame();
    EXPECT_EQ(game->drawCalls, drawsBefore); // not drawn while no evolver is constructed
}

// For every entry in GameTable, first sets hidden layers and a camera that differ from the
// defaults, so that the reset done by each switch can be seen.
TEST_F(AppTest, GameSwitchLeavesOneDefaultLayerZoom100AndNoEvolver)
{
    for (const GameEntry& entry : GameTable())
    {
        app->session.settings.hiddenLayerSizes = {5, 6, 7};
        app->session.settings.hiddenLayerCount = 3;
        app->renderer.cameraZoom = 4.0f;
        app->renderer.cameraPosition = {3.0f, 2.0f};
        app->renderer.cameraRotation = 1.0f;

        app->SwitchGame(entry.index);

        EXPECT_EQ(app->session.settings.gameIndex, entry.index);
        EXPECT_EQ(app->session.settings.hiddenLayerCount, 1);
        EXPECT_EQ(app->session.settings.hiddenLayerSizes, std::vector<int>{app->session.game->GetDefaultHiddenNodes()});
        EXPECT_EQ(app->renderer.cameraZoom, 100.0f);
        EXPECT_EQ(app->renderer.cameraPosition.x, 0.0f);
        EXPECT_EQ(app->renderer.cameraPosition.y, 0.0f);
        EXPECT_EQ(app->renderer.cameraRotation, 0.0f);
        EXPECT_FALSE(app->session.evolver.initiated);
        EXPECT_FALSE(app->evolverConstructed);
        EXPECT_TRUE(app->session.organismPacks.empty());
        EXPECT_FALSE(app->preview.running);
        EXPECT_EQ(app->preview.inputs, std::vector<float>(app->session.game->GetInputCount(), 0.0f));
        ASSERT_NE(app->preview.pack, nullptr);

        // The new game is constructed and drawn with its own pack type.
        app->BuildEvolver();
        app->evolverConstructed = true;
        app->preview.speed = 3;
        for (int frame = 0; frame < 3; ++frame)
            app->RunFrame();
    }
}

// Each row sets a speed and a time scale and lists the frame lengths with the step count expected
// after each frame. For play, 0.015 s gives no step; 0.030 s gathered gives one step, and the
// timer restarts from 0. The rows fit an interval of 0.02 s divided by the speed factor and by the
// time scale. For example, at scale 0.14 the interval is about 0.143 s, so frames of 0.1 s give
// steps after the second and fourth frames.
TEST_F(AppTest, PacingMakesAtMostOneStepPerFrameAndDropsTheExcess)
{
    struct Case
    {
        const char* what;
        float timeScale;
        int speed;
        std::vector<float> frames;        // frameSeconds of each frame
        std::vector<uint32_t> stepsAfter; // preview step count after each frame
    };
    const Case cases[] = {
        {"pause never steps", 1.0f, 0, {1.0f, 5.0f}, {0, 0}},
        {"play steps once 0.02 s have gathered", 1.0f, 1, {0.015f, 0.015f, 0.015f}, {0, 1, 1}},
        {"a long frame still makes one step", 1.0f, 1, {10.0f, 0.001f}, {1, 1}},
        {"> is five times play", 1.0f, 2, {0.003f, 0.003f, 0.001f}, {0, 1, 1}},
        {">> is fifteen times play", 1.0f, 3, {0.002f, 0.002f, 0.0005f}, {1, 2, 2}},
        {"time scale 0.14 at play", 0.14f, 1, {0.1f, 0.1f, 0.1f, 0.1f}, {0, 1, 1, 2}},
        {"an unknown speed counts as play", 1.0f, 9, {0.015f, 0.015f}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        game->timeScale = c.timeScale;
        // Restarts the preview for each case, so every row counts its steps from 0.
        app->StartPreview(0);
        app->preview.speed = c.speed;
        for (size_t frame = 0; frame < c.frames.size(); ++frame)
        {
            const uint32_t before = app->preview.step;
            app->frameSeconds = c.frames[frame];
            app->StepPreview();
            EXPECT_EQ(app->preview.step, c.stepsAfter[frame]) << c.what << ", frame " << frame;
            if (app->preview.step != before)
            {
                // The timer is 0 after a step, not the leftover time. This is why one 10 s frame
                // yields one step, not many.
                EXPECT_EQ(app->preview.stepTimer, 0.0f) << c.what << ", frame " << frame;
            }
        }
    }
}

// Each Step press adds exactly one step while paused. The next 0.5 s frame adds nothing, because
// time does not pile up at speed 0.
TEST_F(AppTest, StepButtonMakesExactlyOneStepWhilePaused)
{
    app->StartPreview(0);
    app->frameSeconds = 0.5f;
    for (uint32_t press = 1; press <= 3; ++press)
    {
        app->preview.stepTimer = 0.02f; // what "Step" does
        app->StepPreview();
        EXPECT_EQ(app->preview.step, press);
        app->StepPreview();
        EXPECT_EQ(app->preview.step, press);
    }
}

// With episodes that never end and 0.02 s frames at play speed, each frame makes one step. The AI
// preview stops at step 2999, one below the 3000-step limit, and later frames change neither the
// step count nor the fitness.
TEST_F(AppTest, AnAIPreviewStopsOneStepShortOfTheStepLimitAndManualPlayGoesOn)
{
    game->episodeLength = 0; // never ends by itself
    app->StartPreview(0);
    app->preview.speed = 1;
    app->frameSeconds = 0.02f;
    for (int frame = 0; frame < 3200 && app->preview.running; ++frame)
        app->StepPreview();
    EXPECT_FALSE(app->preview.running);
    EXPECT_EQ(app->preview.step, 2999u);
    const float fitness = app->preview.fitness;
    app->StepPreview();
    EXPECT_EQ(app->preview.step, 2999u);
    EXPECT_EQ(app->preview.fitness, fitness);

    // Manual play, set up as "Start" does: no step limit.
    app->session.game->CopyPack(*app->preview.pack, app->session.game->GetStartPack());
    app->preview.fitness = 0.0f;
    app->preview.stepTimer = 0.0f;
    app->preview.step = 0;
    app->preview.isAI = false;
    app->preview.running = true;
    app->preview.speed = 1;
    const int resetsBefore = game->resetControlsCalls;
    // 3500 steps go past the 3000-step limit, showing that the limit applies only to AI previews.
    // ResetControls is expected once after each manual step.
    for (int frame = 0; frame < 3500; ++frame)
        app->StepPreview();
    EXPECT_TRUE(app->preview.running);
    EXPECT_EQ(app->preview.step, 3500u);
    EXPECT_EQ(game->resetControlsCalls, resetsBefore + 3500); // after every manual step
}

// At top speed with 1 s frames, the preview makes one step per frame. The game ends its episode
// after 7 steps, and the preview stops there even though 20 frames run.
TEST_F(AppTest, TheGameEndingAnEpisodeStopsThePreview)
{
    game->episodeLength = 7;
    app->StartPreview(0);
    app->preview.speed = 3;
    app->frameSeconds = 1.0f;
    for (int frame = 0; frame < 20; ++frame)
        app->StepPreview();
    EXPECT_FALSE(app->preview.running);
    EXPECT_EQ(app->preview.step, 7u);
}

// Uses real frame timing. The only step bound that holds is at most one step per frame.
TEST_F(AppTest, FramesStepAndDrawThePreview)
{
    app->preview.speed = 3;
    const int drawsBefore = game->drawCalls;
    for (int frame = 0; frame < 5; ++frame)
        app->RunFrame();
    EXPECT_EQ(game->drawCalls, drawsBefore + 5);
    EXPECT_GE(app->frameSeconds, 0.0f);
    // With frames far shorter than a step at any speed, steps still come no faster than frames.
    EXPECT_LE(app->preview.step, 5u);
}

// ---- Input routing: events go through the GUI back-end's callbacks, which chain to ours. ----

namespace
{
// Moves the cursor to (x, y) in window pixels and runs frames until the GUI has seen it.
void MoveCursor(Application& app, double x, double y)
{
    // Moving the cursor alone is not seen at once, so several frames run before the GUI reports
    // whether it wants the mouse.
    glfwSetCursorPos(app.renderer.window, x, y);
    for (int frame = 0; frame < 3; ++frame)
        app.RunFrame();
}

void Click(Application& app)
{
    // Calls the back-end's callback directly, as the window would. The back-end then chains to the
    // Application's own handler.
    ImGui_ImplGlfw_MouseButtonCallback(app.renderer.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    ImGui_ImplGlfw_MouseButtonCallback(app.renderer.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
}
} // namespace

// Keys reach the game whether the preview is AI or manual, and the lastManual flag tells the two
// apart. After a reset, keys, scrolls and clicks all stop reaching the game.
TEST_F(AppTest, KeysReachTheGameOnlyWhileAnEvolverIsConstructed)
{
    ImGui_ImplGlfw_KeyCallback(app->renderer.window, GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
    EXPECT_EQ(game->keyEvents, 1);
    EXPECT_FALSE(game->lastManual); // an AI preview is selected

    app->preview.isAI = false;
    ImGui_ImplGlfw_KeyCallback(app->renderer.window, GLFW_KEY_UP, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(game->keyEvents, 2);
    EXPECT_TRUE(game->lastManual);
    EXPECT_EQ(game->lastKey, GameKey::Up);
    EXPECT_EQ(game->lastAction, KeyAction::Release);

    app->ResetEvolver();
    ImGui_ImplGlfw_KeyCallback(app->renderer.window, GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
    ImGui_ImplGlfw_ScrollCallback(app->renderer.window, 0.0, 1.0);
    Click(*app);
    EXPECT_EQ(game->keyEvents, 2);
    EXPECT_EQ(game->mouseButtonEvents, 0);
    EXPECT_EQ(game->scrollEvents, 0);
}

// Presses and scrolls over a window are the GUI's; a release reaches the game wherever it
// happens, so that a drag begun over the scene always ends.
TEST_F(AppTest, ClicksAndScrollsOverAGuiWindowDoNotReachTheGame)
{
    app->RunFrame();
    // Aims at the middle of the Configure window, 5 px below its top edge, which lies on its title
    // bar.
    ImGuiWindow* configure = ImGui::FindWindowByName("Configure");
    ASSERT_NE(configure, nullptr);
    const ImVec2 titleBar(configure->Pos.x + configure->Size.x * 0.5f, configure->Pos.y + 5.0f);

    MoveCursor(*app, titleBar.x, titleBar.y);
    ASSERT_TRUE(ImGui::GetIO().WantCaptureMouse);
    Click(*app);
    ImGui_ImplGlfw_ScrollCallback(app->renderer.window, 0.0, -1.0);
    // Over the window, the press and the scroll are kept by the GUI, and only the release is
    // passed on to the game.
    EXPECT_EQ(game->mouseButtonEvents, 1);
    EXPECT_EQ(game->lastAction, KeyAction::Release) << "only the release";
    EXPECT_EQ(game->scrollEvents, 0);

    // A key still reaches the game wherever the mouse is.
    ImGui_ImplGlfw_KeyCallback(app->renderer.window, GLFW_KEY_LEFT, 0, GLFW_PRESS, 0);
    EXPECT_EQ(game->keyEvents, 1);

    int width = 0;
    int height = 0;
    glfwGetWindowSize(app->renderer.window, &width, &height);
    // A point 5 px inside the bottom-right corner, which is asserted to lie outside every GUI
    // window. The click there adds both a press and a release, bringing the total to 3.
    MoveCursor(*app, width - 5.0, height - 5.0);
    ASSERT_FALSE(ImGui::GetIO().WantCaptureMouse);
    app->preview.isAI = false;
    Click(*app);
    ImGui_ImplGlfw_ScrollCallback(app->renderer.window, 0.0, -1.0);
    EXPECT_EQ(game->mouseButtonEvents, 3);
    EXPECT_EQ(game->scrollEvents, 1);
    EXPECT_TRUE(game->lastManual);
    EXPECT_EQ(game->lastButton, GameMouseButton::Left);
    EXPECT_EQ(game->lastAction, KeyAction::Release);
}

// The window's key codes reach a game as its own: the keys the games use by name, every other
// key as Other, and the three actions.
TEST_F(AppTest, WindowKeyCodesBecomeTheGamesOwn)
{
    struct Case
    {
        int key;
        int action;
        GameKey gameKey;
        KeyAction gameAction;
    };
    // GLFW_REPEAT maps to KeyAction::Repeat. Keys the games do not name, such as A or Enter,
    // become GameKey::Other.
    const Case cases[] = {
        {GLFW_KEY_SPACE, GLFW_PRESS, GameKey::Space, KeyAction::Press},
        {GLFW_KEY_LEFT, GLFW_REPEAT, GameKey::Left, KeyAction::Repeat},
        {GLFW_KEY_RIGHT, GLFW_RELEASE, GameKey::Right, KeyAction::Release},
        {GLFW_KEY_UP, GLFW_PRESS, GameKey::Up, KeyAction::Press},
        {GLFW_KEY_DOWN, GLFW_PRESS, GameKey::Down, KeyAction::Press},
        {GLFW_KEY_A, GLFW_PRESS, GameKey::Other, KeyAction::Press},
        {GLFW_KEY_ENTER, GLFW_RELEASE, GameKey::Other, KeyAction::Release},
    };
    for (const Case& c : cases)
    {
        ImGui_ImplGlfw_KeyCallback(app->renderer.window, c.key, 0, c.action, 0);
        EXPECT_EQ(game->lastKey, c.gameKey) << c.key;
        EXPECT_EQ(game->lastAction, c.gameAction) << c.key;
    }
    EXPECT_EQ(game->keyEvents, static_cast<int>(std::size(cases)));
}

// ---- Runs: the run thread against the frame loop. ----

namespace
{
// A run as "Run Generations" makes one, for a fixed number of generations.
std::atomic<int> generationsToRun{3};
// Runs up to generationsToRun generations and stops early if the evolver is reset.
// generationsToRun is atomic because it is read on the run thread.
void RunSomeGenerations(Application& app)
{
    for (int i = 0; i < generationsToRun && app.session.evolver.initiated; ++i)
        app.session.evolver.RunGeneration();
    // Called on the run thread, StartPreview only records a request, which the next frame then
    // carries out.
    app.StartPreview(0); // off the GUI thread: handed over to the next frame
}

std::atomic<bool> secondRunStarted{false};
// Only records that it ran, so the test can tell whether StartRun accepted the run.
void MarkSecondRun(Application& app)
{
    (void)app;
    secondRunStarted = true;
}
} // namespace

TEST_F(AppTest, GenerationsRunWhileFramesAreDrawnAndThePreviewRestartsAfterwards)
{
    ChangeSetting(app->session, &Settings::multithreadEpisodes, true);
    game->episodeLength = 200;
    app->preview.speed = 3;
    generationsToRun = 3;
    secondRunStarted = false;

    const int beginPlayBefore = game->beginPlayCalls;
    app->StartRun(RunSomeGenerations);
    // Made while the first run is still going, so this run is expected never to start.
    app->StartRun(MarkSecondRun); // refused: one run at a time
    while (app->RunInProgress())
    {
        app->RunFrame();
        // The GUI may read the mirrored generation count and the progress at any time.
        EXPECT_LE(app->session.completedGenerations.load(), 3u);
        EXPECT_LE(app->session.generationProgress.load(), 1.0f);
    }
    EXPECT_FALSE(secondRunStarted);
    EXPECT_EQ(app->session.evolver.generation, 3u);
    EXPECT_EQ(app->session.completedGenerations.load(), 3u);
    EXPECT_EQ(game->setEvolvingCalls, 2);

    // The first frame after the run (at the latest) takes the restart the run asked for, once.
    app->RunFrame();
    // -1 in requestedPreview means no request is pending. The run's request was taken exactly
    // once, giving exactly one more BeginPlay.
    EXPECT_EQ(app->run.requestedPreview.load(), -1);
    EXPECT_EQ(game->beginPlayCalls, beginPlayBefore + 1);
    ExpectPausedPreviewOfOrganismZero(*app);

    // A later run may start once the first has ended.
    app->StartRun(MarkSecondRun);
    while (app->RunInProgress())
        app->RunFrame();
    EXPECT_TRUE(secondRunStarted);
}

TEST_F(AppTest, BridgeOperationsWaitForTheRunToEnd)
{
    // Episodes that never end, with a 20 µs delay per step, make the generation slow. Waiting for
    // the first step makes sure the run is under way before the calls below.
    game->episodeLength = 0;
    game->stepDelay = std::chrono::microseconds(20);
    generationsToRun = 1;
    app->StartRun(RunSomeGenerations);
    while (game->stepCalls == 0)
        std::this_thread::yield();
    // None of these three calls takes effect while the run goes on: the evolver stays constructed,
    // the game stays the same, and the generation finishes as generation 1.
    app->ResetEvolver();
    app->BuildEvolver();
    app->SwitchGame(StartupGameIndex());
    EXPECT_TRUE(app->RunInProgress());
    EXPECT_TRUE(app->evolverConstructed);
    EXPECT_EQ(app->session.game.get(), game);
    // Setting abandonGeneration ends the slow generation without waiting for every episode to
    // finish.
    app->session.abandonGeneration = true; // end the slow generation early
    while (app->RunInProgress())
        app->RunFrame();
    EXPECT_EQ(app->session.evolver.generation, 1u);
}

TEST_F(AppTest, APreviewRequestIsDroppedWhenThePopulationIsReplaced)
{
    // A request made before the population is replaced is not carried over, so the preview stays
    // on organism 0.
    app->run.RequestPreview(5);
    app->ResetEvolver();
    app->BuildEvolver();
    app->evolverConstructed = true;
    app->RunFrame();
    EXPECT_EQ(app->preview.organismIndex, 0);

    app->run.RequestPreview(5);
    app->RunFrame();
    EXPECT_EQ(app->preview.organismIndex, 5);
    EXPECT_TRUE(SameWeights(app->preview.network, app->session.evolver.organisms[5].network));

    // The population has 100 organisms, so index 100 is out of range and the request is ignored.
    app->run.RequestPreview(100); // not an organism of this population
    app->RunFrame();
    EXPECT_EQ(app->preview.organismIndex, 5);
}

namespace
{
std::atomic<bool> runReturned{false};
std::atomic<long> stepsPlayed{0};
// Keeps running generations while the run phase is RunningMany. After each generation, including
// one that was cut short, it stores the sum of every organism's step count.
void RunUntilStoppedCountingSteps(Application& app)
{
    while (app.session.evolver.initiated && app.run.state.Phase() == RunPhase::RunningMany)
    {
        app.session.evolver.RunGeneration();
        long steps = 0;
        for (uint32_t i = 0; i < app.session.evolver.generationSize; ++i)
            steps += app.session.evolver.organisms[i].steps;
        stepsPlayed = steps;
    }
    app.StartPreview(0);
    runReturned = true;
}
} // namespace

TEST_F(AppTest, ClosingDuringARunAbandonsTheGenerationAndWaitsForTheRunThread)
{
    // 100 never-ending episodes of 9000 slow steps: minutes, unless abandoned.
    game->episodeLength = 0;
    // Each of the 100 episodes never ends and takes 50 µs per step, so a full generation would
    // take far longer than the test.
    game->stepDelay = std::chrono::microseconds(50);
    ChangeSetting(app->session, &Settings::maxTime, 180.0f);
    app->session.settings.multithreadEpisodes = true;
    app->BuildEvolver();
    runReturned = false;
    stepsPlayed = 0;

    app->StartRun(RunUntilStoppedCountingSteps, RunPhase::RunningMany);
    // Runs frames until 500 steps have been played, so the generation is well under way before
    // shutting down.
    while (game->stepCalls < 500)
        app->RunFrame();
    // Destroying the Application mid-run is expected to abandon the generation and wait for the
    // run function to return.
    app.reset();

    EXPECT_TRUE(runReturned);
    EXPECT_GT(stepsPlayed, 0);
    // A count above 0 but below 100 × 9000 steps shows the generation was cut short rather than
    // played to the end.
    EXPECT_LT(stepsPlayed, 100L * 9000L);
}
