#include "app/Application.h"

#include <imgui.h>

void Application::DrawTestWindow()
{
    ImGui::Begin("Test");
    ImGui::End();
}
