#include "app/WindowLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "app/PreviewState.h"

namespace
{
constexpr float kEdgeGap = 2.0f;           // pixels between a window and the display's edge or another window
constexpr float kRightColumnShare = 0.3f;  // of the display's width: "Data" and its column
constexpr float kNetworkShare = 0.35f;     // of the display's width: "Network", for its neurons' names
constexpr float kDataHeightShare = 0.45f;  // of the display's height, at first use
// "Files" fits between the left column and the "Network" view of the smallest window.
constexpr float kFilesWidth = 280.0f;
constexpr const char* kHandlerName = "ToolWindows";

constexpr const char* kTitles[kToolWindowCount] = {"Configure", "Data", "Test", "Racer Editor", "Network", "Files"};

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

ToolWindowLayout* CurrentLayout()
{
    ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kHandlerName);
    return handler != nullptr ? static_cast<ToolWindowLayout*>(handler->UserData) : nullptr;
}

// imgui.ini keeps the moved windows' names under "[ToolWindows][Moved]", one "Name=1" a line;
// the GUI keeps their places itself.
void ReadInit(ImGuiContext*, ImGuiSettingsHandler* handler)
{
    static_cast<ToolWindowLayout*>(handler->UserData)->movedRead = false;
}

void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name)
{
    if (std::strcmp(name, "Moved") != 0)
        return nullptr;
    static_cast<ToolWindowLayout*>(handler->UserData)->movedRead = true;
    return handler->UserData;
}

void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
{
    auto* layout = static_cast<ToolWindowLayout*>(entry);
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr)
        return;
    for (int w = 0; w < kToolWindowCount; ++w)
        if (std::strlen(kTitles[w]) == static_cast<size_t>(equals - line) &&
            std::strncmp(line, kTitles[w], static_cast<size_t>(equals - line)) == 0)
            layout->places[w].moved = std::strcmp(equals + 1, "1") == 0;
}

void ApplyAll(ImGuiContext*, ImGuiSettingsHandler* handler)
{
    auto* layout = static_cast<ToolWindowLayout*>(handler->UserData);
    if (layout->movedRead)
        return;
    for (int w = 0; w < kToolWindowCount; ++w)
        if (ImGui::FindWindowSettings(ImHashStr(kTitles[w])) != nullptr)
            layout->places[w].moved = true;
}

void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
{
    const auto* layout = static_cast<const ToolWindowLayout*>(handler->UserData);
    out->appendf("[%s][Moved]\n", kHandlerName);
    for (int w = 0; w < kToolWindowCount; ++w)
        if (layout->places[w].moved)
            out->appendf("%s=1\n", kTitles[w]);
    out->append("\n");
}

// The window's rectangle as the last frame left it, when it was shown then.
bool ShownRect(ToolWindow window, ImRect& rect)
{
    ImGuiWindow* shown = ImGui::FindWindowByName(kTitles[static_cast<int>(window)]);
    // A window measuring its size on first use is not where it will be drawn.
    if (shown == nullptr || !shown->WasActive || shown->Hidden)
        return false;
    rect = shown->Rect();
    return true;
}

// Which point of each window sits on its edge (0..1 each), by ToolWindow: a corner of the
// display, or the middle of its bottom edge for "Files".
const ImVec2 kPivots[kToolWindowCount] = {
    ImVec2(0.0f, 0.0f), // Configure: top left
    ImVec2(1.0f, 0.0f), // Data: top right
    ImVec2(0.0f, 1.0f), // Test: bottom left
    ImVec2(1.0f, 1.0f), // RacerEditor: bottom right
    ImVec2(1.0f, 0.0f), // Network: top right, under "Data"
    ImVec2(0.5f, 1.0f), // Files: middle of the bottom
};

// Where the window goes against its edge: the anchor point and the window's point placed on it.
// The anchor is the pivot's point of the display inset by kEdgeGap.
void EdgePlace(ToolWindow window, const ToolWindowLayout& layout, ImVec2& anchor, ImVec2& pivot)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    pivot = kPivots[static_cast<int>(window)];
    anchor = ImVec2(kEdgeGap + pivot.x * (display.x - 2.0f * kEdgeGap), kEdgeGap + pivot.y * (display.y - 2.0f * kEdgeGap));
    // "Network" goes under "Data" while "Data" keeps to its edge.
    ImRect data;
    if (window == ToolWindow::Network && !layout.places[static_cast<int>(ToolWindow::Data)].moved &&
        ShownRect(ToolWindow::Data, data))
        anchor.y = data.Max.y + kEdgeGap;
}

// The window's top-left corner pulled inside the display, as far as its size allows.
ImVec2 InsideDisplay(ImVec2 position, ImVec2 size)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    position.x = std::max(0.0f, std::min(position.x, display.x - size.x));
    position.y = std::max(0.0f, std::min(position.y, display.y - size.y));
    return position;
}
} // namespace

void InstallToolWindowLayout(ToolWindowLayout& layout)
{
    ImGuiSettingsHandler handler;
    handler.TypeName = kHandlerName;
    handler.TypeHash = ImHashStr(kHandlerName);
    handler.ReadInitFn = ReadInit;
    handler.ReadOpenFn = ReadOpen;
    handler.ApplyAllFn = ApplyAll;
    handler.ReadLineFn = ReadLine;
    handler.WriteAllFn = WriteAll;
    handler.UserData = &layout;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

const char* ToolWindowTitle(ToolWindow window)
{
    return kTitles[static_cast<int>(window)];
}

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
    case ToolWindow::Files:
        return kFilesWidth;
    case ToolWindow::RacerEditor:
    case ToolWindow::Network:
        break;
    }
    return 0.0f;
}

bool BeginCollapsedToolWindow(ToolWindow window, ImGuiWindowFlags flags)
{
    PlaceToolWindow(window);
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
    if (ImGui::Begin(ToolWindowTitle(window), nullptr, flags))
        return true;
    ImGui::End();
    return false;
}

void PlaceToolWindow(ToolWindow window)
{
    const int w = static_cast<int>(window);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float column = std::max(MinimumWidth(ToolWindow::Data), kRightColumnShare * display.x);
    ImGuiWindow* existing = ImGui::FindWindowByName(kTitles[w]);
    ToolWindowLayout* layout = CurrentLayout();

    // A size of 0 fits the window to its contents on first use.
    if (window == ToolWindow::Data)
        ImGui::SetNextWindowSize(ImVec2(column, kDataHeightShare * display.y), ImGuiCond_FirstUseEver);
    if (window == ToolWindow::Network)
        ImGui::SetNextWindowSize(ImVec2(std::max(column, kNetworkShare * display.x), 0.3f * display.y),
                                 ImGuiCond_FirstUseEver);

    float maximumHeight = FLT_MAX;
    if (layout != nullptr)
    {
        ToolWindowLayout::Place& place = layout->places[w];
        // Where the window was put last frame, computed back from its size then: any other
        // place means something moved it. A window hidden last frame (measuring its size on
        // first use) has not been put yet.
        if (existing != nullptr && place.placed && !place.moved && existing->WasActive && !existing->Hidden)
        {
            const ImVec2 expected(place.anchor.x - place.pivot.x * existing->Size.x,
                                  place.anchor.y - place.pivot.y * existing->Size.y);
            if (std::fabs(existing->Pos.x - expected.x) > 1.0f || std::fabs(existing->Pos.y - expected.y) > 1.0f)
            {
                place.moved = true;
                ImGui::MarkIniSettingsDirty();
            }
        }
        if (!place.moved)
        {
            EdgePlace(window, *layout, place.anchor, place.pivot);
            place.placed = true;
            ImGui::SetNextWindowPos(place.anchor, ImGuiCond_Always, place.pivot);
            // "Network" fills the column down to the racer's editor when that is shown at its edge,
            // else to the bottom.
            if (window == ToolWindow::Network)
            {
                ImRect editor;
                float bottom = display.y - kEdgeGap;
                if (!layout->places[static_cast<int>(ToolWindow::RacerEditor)].moved &&
                    ShownRect(ToolWindow::RacerEditor, editor))
                    bottom = editor.Min.y - kEdgeGap;
                // Its height is the room left in the column: as the display grows, so does it.
                const float height = std::max(ImGui::GetFrameHeight(), bottom - place.anchor.y);
                if (existing != nullptr)
                    ImGui::SetNextWindowSize(ImVec2(existing->SizeFull.x, height), ImGuiCond_Always);
                maximumHeight = height;
            }
            // "Configure" keeps above "Test" when that is shown at its edge: on a short display
            // its settings scroll rather than hide the preview's controls.
            if (window == ToolWindow::Configure)
            {
                ImRect test;
                if (!layout->places[static_cast<int>(ToolWindow::Test)].moved && ShownRect(ToolWindow::Test, test))
                    maximumHeight = std::max(ImGui::GetFrameHeight(), test.Min.y - kEdgeGap - place.anchor.y);
            }
        }
        else if (existing != nullptr)
        {
            const ImVec2 inside = InsideDisplay(existing->Pos, existing->Size);
            if (inside.x != existing->Pos.x || inside.y != existing->Pos.y)
                ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
        }
    }
    const float minimum = MinimumWidth(window);
    // "Files" fits its height to its contents and wraps them at its one width.
    const float maximumWidth = window == ToolWindow::Files ? kFilesWidth : FLT_MAX;
    if (minimum > 0.0f || maximumHeight < FLT_MAX)
        ImGui::SetNextWindowSizeConstraints(ImVec2(minimum, 0.0f), ImVec2(maximumWidth, maximumHeight));
}
