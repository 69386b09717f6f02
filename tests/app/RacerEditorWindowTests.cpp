// The racer's "Racer Editor" window and the mouse over the racer's scene: the window in the
// frame, zoom and pan outside edit mode, and edits through the racer's operations in edit mode.

#include <memory>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "tests/app/AppFixture.h"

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
        app->population = 20;
        app->BuildEvolver();
        app->evolverConstructed = true;
        ASSERT_EQ(app->CurrentRacer(), racer);
    }

    // Puts the cursor on a pixel of the scene, away from the tool windows.
    Vec2 CursorToWorldAt(double x, double y)
    {
        glfwSetCursorPos(app->window, x, y);
        return app->CursorToWorld();
    }
};
} // namespace

TEST_F(AppTest, OtherGamesHaveNoRacerEditor)
{
    EXPECT_EQ(app->CurrentRacer(), nullptr);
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
        app->cameraZoom = c.zoom;
        app->racerEditor.OnScroll(*racer, *app, c.offset);
        EXPECT_EQ(app->cameraZoom, c.expected) << c.zoom << " " << c.offset;
    }
    ASSERT_TRUE(racer->SetEditing(true));
    app->cameraZoom = 50.0f;
    app->racerEditor.OnScroll(*racer, *app, 1.0f);
    EXPECT_EQ(app->cameraZoom, 50.0f); // no zooming while editing
}

// The left button held outside edit mode drags the view with the cursor and stops "Follow Car";
// any other button, a release or the start of play ends the drag.
TEST_F(RacerEditorTest, LeftButtonPansOnlyOutsideEditMode)
{
    RacerEditorWindow& editor = app->racerEditor;
    editor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Press);
    EXPECT_TRUE(editor.panning);
    editor.OnMouseButton(*racer, *app, GameMouseButton::Right, KeyAction::Press);
    EXPECT_FALSE(editor.panning);
    editor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Press);
    editor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Release);
    EXPECT_FALSE(editor.panning);

    glfwSetCursorPos(app->window, 600.0, 600.0);
    app->cameraZoom = 100.0f;
    app->cameraPosition = {0.0f, 0.0f};
    racer->followCar = true;
    editor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Press);
    glfwSetCursorPos(app->window, 650.0, 580.0);
    app->RunFrame();
    EXPECT_FALSE(racer->followCar);
    EXPECT_FLOAT_EQ(app->cameraPosition.x, 50.0f * 0.001f * 100.0f);
    EXPECT_FLOAT_EQ(app->cameraPosition.y, 20.0f * 0.001f * 100.0f); // screen y grows downwards

    app->BeginGamePlay(false);
    EXPECT_FALSE(editor.panning);

    ASSERT_TRUE(racer->SetEditing(true));
    editor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Press);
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

    app->racerEditor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Press);
    ASSERT_EQ(racer->selectedPoint, 0);
    EXPECT_TRUE(racer->dragging);

    const Vec2 target = CursorToWorldAt(720.0, 540.0);
    app->RunFrame();
    EXPECT_EQ(racer->path.points[0].x, target.x);
    EXPECT_EQ(racer->path.points[0].y, target.y);
    EXPECT_EQ(racer->editCursor.x, target.x);
    EXPECT_EQ(racer->startPack.position.x, racer->centreLine[0].x);

    app->racerEditor.OnMouseButton(*racer, *app, GameMouseButton::Left, KeyAction::Release);
    EXPECT_FALSE(racer->dragging);
    CursorToWorldAt(400.0, 300.0);
    app->RunFrame();
    EXPECT_EQ(racer->path.points[0].x, target.x); // released: it stays
}
