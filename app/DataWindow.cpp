#include "app/Application.h"

#include <imgui.h>

void Application::DrawDataWindow()
{
    ImGui::Begin("Data");
    ImGui::End();
}
