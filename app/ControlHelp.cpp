#include "app/ControlHelp.h"

#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/WindowLayout.h"

namespace
{
// GUI thread only:
// The frame in which a control was last explained: an enclosing section, ending later, leaves
// the tooltip to the inner one or to the control's own help.
int explainedFrame = -1;
// The reason of the innermost greyed-out section being drawn, or null.
const char* sectionReason = nullptr;

// One tooltip with text and, under it, second (when not null).
void ShowTooltip(const char* text, const char* second)
{
    explainedFrame = ImGui::GetFrameCount();
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(TooltipWrapWidth());
    ImGui::TextUnformatted(text);
    if (second != nullptr)
    {
        ImGui::Separator();
        ImGui::TextUnformatted(second);
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}
} // namespace

void ControlHelp::ItemHelp(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !ImGui::IsItemActive())
        ShowTooltip(text, sectionReason);
}

ControlHelp::GreyedSection::GreyedSection(const char* reason) : reason(reason)
{
    if (reason == nullptr)
        return;
    hoveredBefore = ImGui::GetCurrentContext()->HoveredIdDisabled;
    enclosingReason = std::exchange(sectionReason, reason);
    ImGui::BeginDisabled();
}

void ControlHelp::GreyedSection::End()
{
    const char* why = std::exchange(reason, nullptr);
    if (why == nullptr)
        return;
    sectionReason = enclosingReason;
    ImGui::EndDisabled();
    // The GUI notes when the pointer is over a greyed-out item; it may also note an item that
    // an open popup covers, which the window's own hover test leaves out.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (hoveredBefore || !g.HoveredIdDisabled || !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    if (explainedFrame == ImGui::GetFrameCount())
        return;
    ShowTooltip(why, nullptr);
}
