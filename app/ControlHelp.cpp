#include "app/ControlHelp.h"

#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

namespace
{
// A tooltip wider than this many font heights wraps, so that it stays on a small display.
constexpr float kTooltipWidth = 28.0f;

// The frame in which a greyed-out section last explained a control: an enclosing section,
// ending later, leaves the tooltip to the inner one. GUI thread only.
int explainedFrame = -1;

// Adds text to this frame's tooltip.
void AddToTooltip(const char* text)
{
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWidth);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}
} // namespace

void ControlHelp::ItemHelp(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !ImGui::IsItemActive())
        AddToTooltip(text);
}

ControlHelp::GreyedSection::GreyedSection(const char* reason) : reason(reason)
{
    if (reason == nullptr)
        return;
    hoveredBefore = ImGui::GetCurrentContext()->HoveredIdDisabled;
    ImGui::BeginDisabled();
}

void ControlHelp::GreyedSection::End()
{
    const char* why = std::exchange(reason, nullptr);
    if (why == nullptr)
        return;
    ImGui::EndDisabled();
    // The GUI notes when the pointer is over a greyed-out item; it may also note an item that
    // an open popup covers, which the window's own hover test leaves out.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (hoveredBefore || !g.HoveredIdDisabled || !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    if (explainedFrame == ImGui::GetFrameCount())
        return;
    explainedFrame = ImGui::GetFrameCount();
    AddToTooltip(why);
}
