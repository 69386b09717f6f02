#include "app/Application.h"

#include <imgui.h>

void Application::DrawConfigureWindow()
{
    ImGui::Begin("Configure");
    ImGui::End();
}
