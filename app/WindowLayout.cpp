#include "app/WindowLayout.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "app/PreviewState.h"

namespace
{
constexpr float kEdgeGap = 4.0f;        // pixels between a window and the display's edge
constexpr float kRightColumnShare = 0.3f; // of the display's width: "Data" and its column

float TextWidth(const char* text)
{
    return ImGui::CalcTextSize(text).x;
}

// A window holding text of width contents.
float WindowWidth(float contents)
{
    return contents + 2.0f * ImGui::GetStyle().WindowPadding.x;
}

// A button labelled text.
float ButtonWidth(const char* text)
{
    return TextWidth(text) + 2.0f * ImGui::GetStyle().FramePadding.x;
}
} // namespace

float MinimumWidth(ToolWindow window)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    switch (window)
    {
    case ToolWindow::Configure:
        // Its widgets take a share of the width; the separator's text is the widest fixed line.
        return WindowWidth(TextWidth("These values can be modified after construction") + style.ItemSpacing.x);
    case ToolWindow::Data:
        // The row of run buttons, or the generation line under it.
        return WindowWidth(std::max(ButtonWidth("Run Generation") + style.ItemSpacing.x + ButtonWidth("Run Generations"),
                                    std::max(TextWidth("Create Evolver First"), TextWidth("Generation #9999999"))));
    case ToolWindow::Test:
    {
        // Every speed cell as wide as the widest label, with the table's cell padding and borders.
        float cell = 0.0f;
        for (const PreviewSpeed& speed : kPreviewSpeeds)
            cell = std::max(cell, TextWidth(speed.label));
        const float table = kPreviewSpeedCount * (cell + 2.0f * style.CellPadding.x + 1.0f) + 1.0f;
        return WindowWidth(std::max(table, TextWidth("Current AI selected: #4999")));
    }
    case ToolWindow::RacerEditor:
    case ToolWindow::Network:
    case ToolWindow::Files:
        break;
    }
    return 0.0f;
}

void PlaceToolWindow(ToolWindow window)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float right = display.x - kEdgeGap;
    const float bottom = display.y - kEdgeGap;
    const float column = std::max(MinimumWidth(ToolWindow::Data), kRightColumnShare * display.x);
    // A size of 0 fits the window to its contents on first use.
    switch (window)
    {
    case ToolWindow::Configure:
        ImGui::SetNextWindowPos(ImVec2(kEdgeGap, kEdgeGap), ImGuiCond_FirstUseEver);
        break;
    case ToolWindow::Test:
        ImGui::SetNextWindowPos(ImVec2(kEdgeGap, bottom), ImGuiCond_FirstUseEver, ImVec2(0.0f, 1.0f));
        break;
    case ToolWindow::Data:
        ImGui::SetNextWindowPos(ImVec2(right, kEdgeGap), ImGuiCond_FirstUseEver, ImVec2(1.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(column, 0.0f), ImGuiCond_FirstUseEver);
        break;
    case ToolWindow::RacerEditor:
        ImGui::SetNextWindowPos(ImVec2(right, bottom), ImGuiCond_FirstUseEver, ImVec2(1.0f, 1.0f));
        break;
    case ToolWindow::Network:
        // The right column's middle, between "Data" and the racer's editor.
        ImGui::SetNextWindowPos(ImVec2(right, 0.62f * display.y), ImGuiCond_FirstUseEver,
                                ImVec2(1.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(column, 0.3f * display.y), ImGuiCond_FirstUseEver);
        break;
    case ToolWindow::Files:
        ImGui::SetNextWindowPos(ImVec2(0.5f * display.x, bottom), ImGuiCond_FirstUseEver, ImVec2(0.5f, 1.0f));
        break;
    }
    const float minimum = MinimumWidth(window);
    if (minimum > 0.0f)
        ImGui::SetNextWindowSizeConstraints(ImVec2(minimum, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
}
