#include "app/InputRouting.h"

#include "app/Application.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "games/RacerSystem.h"

// The GUI back-end calls these first for every event, then records the event for itself. The
// window's codes become the games' own (games/GameInput.h) here and nowhere else.
// "manual" tells the game whether the user may be steering: true unless an AI preview is shown.

namespace
{
GameKey ToGameKey(int key)
{
    switch (key)
    {
    case GLFW_KEY_SPACE: return GameKey::Space;
    case GLFW_KEY_LEFT: return GameKey::Left;
    case GLFW_KEY_RIGHT: return GameKey::Right;
    case GLFW_KEY_UP: return GameKey::Up;
    case GLFW_KEY_DOWN: return GameKey::Down;
    default: return GameKey::Other;
    }
}

KeyAction ToKeyAction(int action)
{
    switch (action)
    {
    case GLFW_PRESS: return KeyAction::Press;
    case GLFW_REPEAT: return KeyAction::Repeat;
    default: return KeyAction::Release;
    }
}

GameMouseButton ToMouseButton(int button)
{
    switch (button)
    {
    case GLFW_MOUSE_BUTTON_LEFT: return GameMouseButton::Left;
    case GLFW_MOUSE_BUTTON_RIGHT: return GameMouseButton::Right;
    case GLFW_MOUSE_BUTTON_MIDDLE: return GameMouseButton::Middle;
    default: return GameMouseButton::Other;
    }
}
} // namespace

void InputRouting::Install(GLFWwindow* window, Application& app)
{
    glfwSetWindowUserPointer(window, &app);
    glfwSetKeyCallback(window, KeyCallback);
    glfwSetMouseButtonCallback(window, MouseButtonCallback);
    glfwSetScrollCallback(window, ScrollCallback);
    glfwSetCursorPosCallback(window, CursorPosCallback);
    glfwSetWindowRefreshCallback(window, RefreshCallback);
}

void InputRouting::KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode;
    (void)mods;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    if (app == nullptr)
        return;
    app->settleFrames = Application::kSettleFrames;
    // Keys are not filtered by the GUI's keyboard capture: a key typed into a field also steers.
    if (!app->evolverConstructed)
        return;
    app->session.game->OnKey(ToGameKey(key), ToKeyAction(action), !app->preview.isAI);
}

void InputRouting::MouseButtonCallback(GLFWwindow* window, int button, int action, int mods)
{
    (void)mods;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    if (app == nullptr)
        return;
    app->settleFrames = Application::kSettleFrames;
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    app->clickPositions.OnButton(action == GLFW_PRESS, x, y);
    const GameMouseButton gameButton = ToMouseButton(button);
    const KeyAction gameAction = ToKeyAction(action);
    // A press over a window is the GUI's; a release goes through wherever it happens, or a drag
    // begun over the scene and let go over a window would go on with no button held.
    const bool release = gameAction == KeyAction::Release;
    if (!app->evolverConstructed || (ImGui::GetIO().WantCaptureMouse && !release))
        return;
    app->session.game->OnMouseButton(gameButton, gameAction, app->renderer.CursorToWorld(), !app->preview.isAI);
    if (RacerSystem* racer = app->CurrentRacer())
        app->racerEditor.OnMouseButton(*racer, app->renderer, gameButton, gameAction);
}

void InputRouting::ScrollCallback(GLFWwindow* window, double xOffset, double yOffset)
{
    (void)xOffset;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    if (app == nullptr)
        return;
    app->settleFrames = Application::kSettleFrames;
    if (!app->evolverConstructed || ImGui::GetIO().WantCaptureMouse)
        return;
    app->session.game->OnScroll(static_cast<float>(yOffset), !app->preview.isAI);
    if (RacerSystem* racer = app->CurrentRacer())
        app->racerEditor.OnScroll(*racer, app->renderer, static_cast<float>(yOffset));
}

void InputRouting::CursorPosCallback(GLFWwindow* window, double x, double y)
{
    if (auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window)))
    {
        app->settleFrames = Application::kSettleFrames;
        app->clickPositions.OnCursor(x, y);
    }
}

void InputRouting::RefreshCallback(GLFWwindow* window)
{
    if (auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window)))
        app->settleFrames = Application::kSettleFrames;
}
