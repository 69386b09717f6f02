// The racer's "Racer Editor" window and the mouse over the racer's scene: the window in the
// frame, zoom and pan outside edit mode, and edits through the racer's operations in edit mode.

#include <memory>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_glfw.h>

#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "tests/app/AppFixture.h"
#include "app/GenerationRuns.h"

namespace
{
// A workbench switched to a fresh racer, built as "Construct" would.
class RacerEditorTest : public AppTest
{
protected:
    RacerSystem* racer = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        const GameEntry* entry = FindGame("Racer");
        ASSERT_NE(entry, nullptr);
        auto created = std::make_unique<RacerSystem>();
        racer = created.get();
        app->SwitchToGame(entry->index, std::move(created));
        app->session.settings.population = 20;
        app->BuildEvolver();
        app->evolverConstructed = true;
        ASSERT_EQ(app->session.game->EditableTrack(), racer);
    }

    // Puts the cursor on a pixel of the scene, away from the tool windows.
    Vec2 CursorToWorldAt(double x, double y)
    {
        glfwSetCursorPos(app->renderer.window, x, y);
        return app->renderer.CursorToWorld();
    }
};
} // namespace

TEST_F(AppTest, OtherGamesHaveNoRacerEditor)
{
    EXPECT_EQ(app->session.game->EditableTrack(), nullptr);
    app->RunFrame();
    app->RunFrame();
    EXPECT_EQ(ImGui::FindWindowByName("Racer Editor"), nullptr);
}

// The window stays open and unfolded, and a run takes the racer out of edit mode.
TEST_F(RacerEditorTest, WindowInTheFrameAndLockedDuringARun)
{
    ASSERT_TRUE(racer->SetEditing(true));
    for (bool evolving : {false, false, true})
    {
        racer->SetEvolving(evolving);
        app->RunFrame();
        ImGuiWindow* window = ImGui::FindWindowByName("Racer Editor");
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->Collapsed);
    }
    EXPECT_FALSE(racer->editing);
    EXPECT_FALSE(racer->editorEnabled);
    racer->SetEvolving(false);
}

TEST_F(RacerEditorTest, WheelZoomStaysWithinItsLimits)
{
    struct Case
    {
        float zoom;
        float offset;
        float expected;
    } cases[] = {{148, -1, 150}, {3, 1, 1}, {100, 1, 95}, {100, -2, 110}, {1, 1, 1}, {150, -1, 150}};
    for (const Case& c : cases)
    {
        app->renderer.cameraZoom = c.zoom;
        app->racerEditor.OnScroll(*racer, app->renderer, c.offset);
        EXPECT_EQ(app->renderer.cameraZoom, c.expected) << c.zoom << " " << c.offset;
    }
    ASSERT_TRUE(racer->SetEditing(true));
    app->renderer.cameraZoom = 50.0f;
    app->racerEditor.OnScroll(*racer, app->renderer, 1.0f);
    EXPECT_EQ(app->renderer.cameraZoom, 50.0f); // no zooming while editing
}

// The left button held outside edit mode drags the view with the cursor and stops "Follow Car";
// any other button, a release or the start of play ends the drag.
TEST_F(RacerEditorTest, LeftButtonPansOnlyOutsideEditMode)
{
    RacerEditorWindow& editor = app->racerEditor;
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Press);
    EXPECT_TRUE(editor.panning);
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Right, KeyAction::Press);
    EXPECT_FALSE(editor.panning);
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Press);
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Release);
    EXPECT_FALSE(editor.panning);

    glfwSetCursorPos(app->renderer.window, 600.0, 600.0);
    app->renderer.cameraZoom = 100.0f;
    app->renderer.cameraPosition = {0.0f, 0.0f};
    editor.view.followCar = true;
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Press);
    glfwSetCursorPos(app->renderer.window, 650.0, 580.0);
    app->RunFrame();
    EXPECT_FALSE(editor.view.followCar);
    EXPECT_FLOAT_EQ(app->renderer.cameraPosition.x, 50.0f * 0.001f * 100.0f);
    EXPECT_FLOAT_EQ(app->renderer.cameraPosition.y, 20.0f * 0.001f * 100.0f); // screen y grows downwards

    app->BeginGamePlay(false);
    EXPECT_FALSE(editor.panning);

    ASSERT_TRUE(racer->SetEditing(true));
    editor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Press);
    EXPECT_FALSE(editor.panning);
}

// In edit mode a press on an anchor picks it, and each frame while the button is held the
// anchor follows the cursor, the track rebuilt around it.
TEST_F(RacerEditorTest, AHeldAnchorFollowsTheCursorEveryFrame)
{
    app->RunFrame();
    ASSERT_TRUE(racer->SetEditing(true));
    racer->path.points[0] = CursorToWorldAt(700.0, 500.0);
    racer->path.AutoSetControls();
    racer->Rebuild();

    app->racerEditor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Press);
    ASSERT_EQ(racer->selectedPoint, 0);
    EXPECT_TRUE(racer->dragging);

    const Vec2 target = CursorToWorldAt(720.0, 540.0);
    app->RunFrame();
    EXPECT_EQ(racer->path.points[0].x, target.x);
    EXPECT_EQ(racer->path.points[0].y, target.y);
    EXPECT_EQ(app->racerEditor.view.editCursor.x, target.x);
    EXPECT_EQ(racer->startPack.position.x, racer->centreLine[0].x);

    app->racerEditor.OnMouseButton(*racer, app->renderer, GameMouseButton::Left, KeyAction::Release);
    EXPECT_FALSE(racer->dragging);
    CursorToWorldAt(400.0, 300.0);
    app->RunFrame();
    EXPECT_EQ(racer->path.points[0].x, target.x); // released: it stays
}

namespace
{
// The fitness that network earns in one episode on the racer's current track, played as the
// evolver plays it.
float FitnessOnCurrentTrack(Application& app, const NeuralNetwork& source)
{
    NeuralNetwork network = source;
    std::unique_ptr<GameSystem::DataPack> pack(app.session.game->CreatePack());
    app.session.game->CopyPack(*pack, app.session.game->GetStartPack());
    std::vector<float> inputs(static_cast<size_t>(app.session.game->GetInputCount()));
    app.session.game->WriteInputs(*pack, inputs.data());
    float fitness = 0.0f;
    bool running = true;
    for (uint32_t step = 0; step < app.session.evolver.config.maxSteps && running; ++step)
    {
        const float* outputs = network.FeedForward(inputs.data(), app.session.game->GetInputCount());
        app.session.game->Step(*pack, outputs, fitness, running);
        app.session.game->WriteInputs(*pack, inputs.data());
    }
    return fitness;
}

void RunGeneration(Application& app)
{
    app.StartRun(GenerationRuns::RunOneGeneration);
    app.run.state.WaitForRunEnd();
    ASSERT_EQ(app.run.state.Phase(), RunPhase::Idle);
}
} // namespace

// With "Constant seed" the elites keep their fitness instead of driving again, which is right
// only while the track stays as it was: the generation after an edit drives every organism on
// the new track, and the elites keep their fitness again after it.
TEST_F(RacerEditorTest, AfterATrackEditEveryOrganismDrivesTheNewTrack)
{
    Settings settings = app->session.settings;
    settings.population = 100;
    settings.elitePercent = 0.2f;
    settings.constantSeed = true;
    app->session.ChangeSettings(settings);
    app->BuildEvolver();
    for (int g = 0; g < 3; ++g)
        RunGeneration(*app);

    ASSERT_TRUE(racer->SetTrackRadius(5.0f));
    RunGeneration(*app);
    for (uint32_t i = 0; i < app->session.evolver.generationSize; ++i)
        ASSERT_EQ(app->session.evolver.organisms[i].fitness, FitnessOnCurrentTrack(*app, app->session.evolver.organisms[i].network))
            << "organism " << i << " kept a fitness from the old track";
    EXPECT_TRUE(app->session.evolver.config.keepEliteFitness) << "the elites keep their fitness again";
}

namespace
{
// A button event as the window delivers it: to the GUI back-end, which passes it on to the
// application's callback first, exactly as in the program.
void SendButton(Application& app, int action)
{
    ImGui_ImplGlfw_MouseButtonCallback(app.renderer.window, GLFW_MOUSE_BUTTON_LEFT, action, 0);
}
} // namespace

// No pan outlives the button that began it: neither one whose press landed on a tool window
// (read before the GUI had seen it), nor one let go over a window.
TEST_F(RacerEditorTest, APanNeverGoesOnWithoutItsButton)
{
    app->RunFrame();
    ImGuiWindow* configure = ImGui::FindWindowByName("Configure");
    ASSERT_NE(configure, nullptr);
    const ImVec2 onTitle(configure->Pos.x + 40.0f, configure->Pos.y + 8.0f);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 onScene(0.5f * display.x, 0.5f * display.y);

    // The pointer jumps onto the window's title bar and presses before a frame has shown the
    // GUI where it is: the press reaches the scene too, but the drag is the window's.
    glfwSetCursorPos(app->renderer.window, onScene.x, onScene.y);
    app->RunFrame();
    ASSERT_FALSE(ImGui::GetIO().WantCaptureMouse);
    glfwSetCursorPos(app->renderer.window, onTitle.x, onTitle.y);
    SendButton(*app, GLFW_PRESS);
    const Vec2 camera = app->renderer.cameraPosition;
    for (int step = 1; step <= 5; ++step)
    {
        glfwSetCursorPos(app->renderer.window, onTitle.x + 10.0f * step, onTitle.y + 5.0f * step);
        app->RunFrame();
    }
    SendButton(*app, GLFW_RELEASE);
    app->RunFrame();
    EXPECT_FALSE(app->racerEditor.panning);
    EXPECT_EQ(app->renderer.cameraPosition.x, camera.x);
    EXPECT_EQ(app->renderer.cameraPosition.y, camera.y);

    // A pan begun over the scene and let go over a window ends there.
    glfwSetCursorPos(app->renderer.window, onScene.x, onScene.y);
    app->RunFrame();
    SendButton(*app, GLFW_PRESS);
    app->RunFrame();
    EXPECT_TRUE(app->racerEditor.panning);
    configure = ImGui::FindWindowByName("Configure");
    glfwSetCursorPos(app->renderer.window, configure->Pos.x + 40.0f, configure->Pos.y + 60.0f);
    app->RunFrame();
    SendButton(*app, GLFW_RELEASE);
    app->RunFrame();
    EXPECT_FALSE(app->racerEditor.panning);
    const Vec2 released = app->renderer.cameraPosition;
    glfwSetCursorPos(app->renderer.window, onScene.x, onScene.y);
    app->RunFrame();
    EXPECT_EQ(app->renderer.cameraPosition.x, released.x);
    EXPECT_EQ(app->renderer.cameraPosition.y, released.y);
}

// "Radius" and the other labels of the editor are never cut off, nor is the line that tells
// where the edges cross: it wraps at the width of the "Radius" row instead of widening the
// window, which stays inside the display with every crossing of a road over itself counted.
TEST_F(RacerEditorTest, EditorLabelsFitItsWindow)
{
    struct Case
    {
        std::vector<Vec2> anchors;
        size_t leastCrossings;
    } cases[] = {
        {{Vec2{0.0f, 0.0f}, Vec2{150.0f, 0.0f}, Vec2{150.0f, 10.0f}, Vec2{0.0f, 10.0f}}, 1},
        {{Vec2{0.0f, 0.0f}, Vec2{150.0f, 0.0f}, Vec2{0.0f, 100.0f}, Vec2{150.0f, 100.0f}}, 4}, // a figure eight
    };
    float firstWidth = 0.0f;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(racer->SetTrackRadius(15.0f));
        racer->path = BezierPath(c.anchors[0]);
        for (size_t k = 1; k < c.anchors.size(); ++k)
            racer->path.Append(c.anchors[k]);
        racer->Rebuild();
        ASSERT_TRUE(racer->edgesCross);
        EXPECT_GE(racer->crossings.size(), c.leastCrossings);
        for (int frame = 0; frame < 4; ++frame)
            app->RunFrame();
        ImGuiWindow* window = ImGui::FindWindowByName("Racer Editor");
        ASSERT_NE(window, nullptr);
        EXPECT_LE(window->ContentSizeIdeal.x, window->Size.x - 2.0f * window->WindowPadding.x + 0.5f);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        EXPECT_GE(window->Pos.x, 0.0f);
        EXPECT_GE(window->Pos.y, 0.0f);
        EXPECT_LE(window->Pos.x + window->Size.x, display.x);
        EXPECT_LE(window->Pos.y + window->Size.y, display.y);
        // The message of several crossings is longer, not wider.
        if (firstWidth == 0.0f)
            firstWidth = window->Size.x;
        EXPECT_EQ(window->Size.x, firstWidth);
    }
}
