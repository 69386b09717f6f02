#include "app/Application.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

// The GUI back-end calls these first for every event, then records the event for itself.
// "manual" tells the game whether the user may be steering: true unless an AI preview is shown.

void Application::KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode;
    (void)mods;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    // Keys are not filtered by the GUI's keyboard capture: a key typed into a field also steers.
    if (app == nullptr || !app->evolverConstructed)
        return;
    app->game->OnKey(*app, key, action, !app->preview.isAI);
}

void Application::MouseButtonCallback(GLFWwindow* window, int button, int action, int mods)
{
    (void)mods;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    if (app == nullptr || !app->evolverConstructed || ImGui::GetIO().WantCaptureMouse)
        return;
    app->game->OnMouseButton(*app, button, action, !app->preview.isAI);
}

void Application::ScrollCallback(GLFWwindow* window, double xOffset, double yOffset)
{
    (void)xOffset;
    auto* app = static_cast<Application*>(glfwGetWindowUserPointer(window));
    if (app == nullptr || !app->evolverConstructed || ImGui::GetIO().WantCaptureMouse)
        return;
    app->game->OnScroll(*app, static_cast<float>(yOffset), !app->preview.isAI);
}
