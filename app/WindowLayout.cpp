#include "app/WindowLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "app/PreviewState.h"
#include "session/Settings.h"

namespace
{
constexpr float kEdgeGap = 2.0f;           // pixels between a window and the display's edge or another window
constexpr float kRightColumnShare = 0.3f;  // of the display's width: "Data" and its column
constexpr float kNetworkShare = 0.35f;     // of the display's width: "Network", for its neurons' names
constexpr float kDataHeightShare = 0.45f;  // of the display's height: "Data"
constexpr float kNetworkLines = 7.0f;      // rows of widgets "Network" needs open to show a network
constexpr float kWidgetEms = 10.0f;        // the narrowest a setting's widget gets, in font heights
constexpr float kTooltipEms = 28.0f;       // the widest a wrapped tooltip gets, in font heights
// "Files" fits between the left column and the "Network" view of a 1000 pixel wide window.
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

ToolWindowLayout::Place& PlaceOf(ToolWindowLayout& layout, ToolWindow window)
{
    return layout.places[static_cast<int>(window)];
}

// Windows that fit their size to their contents themselves (ImGuiWindowFlags_AlwaysAutoResize):
// the arrangement gives them a place and limits, never a size.
bool FitsItself(ToolWindow window)
{
    return window == ToolWindow::Files || window == ToolWindow::RacerEditor;
}

// The window as the last frame left it: whether it was shown there, and then keeping to its
// edge, collapsed, and how tall.
struct Seen
{
    bool kept = false;      // shown, and not moved by the user
    bool collapsed = false;
    float height = 0.0f;    // as shown: the title bar's when collapsed
    float openHeight = 0.0f; // when open
};

Seen SeenLastFrame(ToolWindowLayout& layout, ToolWindow window)
{
    Seen seen;
    ImGuiWindow* shown = ImGui::FindWindowByName(kTitles[static_cast<int>(window)]);
    // A window measuring its size on first use is not where it will be drawn.
    if (shown == nullptr || !shown->WasActive || shown->Hidden)
        return seen;
    seen.kept = !PlaceOf(layout, window).moved;
    seen.collapsed = shown->Collapsed;
    seen.height = shown->Size.y;
    seen.openHeight = shown->SizeFull.y;
    return seen;
}

float DataMinimumHeight()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Title bar, the run buttons, the generation line, the progress bar, the completion time,
    // the best organism's steps and the chart.
    return ImGui::GetFrameHeight() + 2.0f * style.WindowPadding.y + 5.0f * ImGui::GetFrameHeightWithSpacing() +
           kMinimumChartHeight;
}

void ApplyReset(ToolWindowLayout& layout)
{
    layout.resetRequested = false;
    layout.openings = 0;
    for (int w = 0; w < kToolWindowCount; ++w)
    {
        const ToolWindow window = static_cast<ToolWindow>(w);
        layout.places[w] = ToolWindowLayout::Place();
        const bool collapsed = window == ToolWindow::Files || window == ToolWindow::Network;
        layout.places[w].wasCollapsed = collapsed;
        if (ImGui::FindWindowByName(kTitles[w]) != nullptr)
            ImGui::SetWindowCollapsed(kTitles[w], collapsed);
    }
    ImGui::MarkIniSettingsDirty();
}

// This frame's place, size and height limit of every window that keeps to its edge, from the
// display's size and from how the last frame left the windows.
void Arrange(ToolWindowLayout& layout)
{
    layout.arrangedFrame = ImGui::GetFrameCount();
    if (layout.resetRequested)
        ApplyReset(layout);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float title = ImGui::GetFrameHeight();

    Seen seen[kToolWindowCount];
    for (int w = 0; w < kToolWindowCount; ++w)
    {
        ToolWindowLayout::Place& place = layout.places[w];
        seen[w] = SeenLastFrame(layout, static_cast<ToolWindow>(w));
        const bool collapsedHere = place.collapse;
        const bool openedHere = place.expand;
        place.collapse = false;
        place.expand = false;
        place.maximumHeight = FLT_MAX;
        ImGuiWindow* shown = ImGui::FindWindowByName(kTitles[w]);
        if (shown == nullptr || !shown->WasActive)
            continue;
        // The user opened it: it is the last the arrangement collapses for want of room. Opened
        // or collapsed by the user, it is the user's to open again.
        if (place.wasCollapsed != shown->Collapsed && !collapsedHere && !openedHere)
        {
            place.collapsedForRoom = false;
            if (!shown->Collapsed)
                place.expandedAt = ++layout.openings;
        }
        place.wasCollapsed = shown->Collapsed;
    }
    const auto at = [&layout](ToolWindow window, ImVec2 pos, ImVec2 pivot, ImVec2 size) {
        ToolWindowLayout::Place& place = PlaceOf(layout, window);
        place.targetPos = pos;
        place.targetPivot = pivot;
        place.targetSize = size;
    };
    const auto seenOf = [&seen](ToolWindow window) -> const Seen& { return seen[static_cast<int>(window)]; };

    // The left column: "Configure" from the top down to "Test", which stands on the bottom.
    const float left = MinimumWidth(ToolWindow::Configure);
    const float testWidth = MinimumWidth(ToolWindow::Test);
    at(ToolWindow::Test, ImVec2(kEdgeGap, display.y - kEdgeGap), ImVec2(0.0f, 1.0f), ImVec2(testWidth, 0.0f));
    at(ToolWindow::Configure, ImVec2(kEdgeGap, kEdgeGap), ImVec2(0.0f, 0.0f), ImVec2(left, 0.0f));
    float configureBottom = display.y - kEdgeGap;
    if (seenOf(ToolWindow::Test).kept)
        configureBottom -= seenOf(ToolWindow::Test).height + kEdgeGap;
    // On a short display its settings scroll rather than hide the preview's controls.
    PlaceOf(layout, ToolWindow::Configure).maximumHeight = std::max(title, configureBottom - kEdgeGap);

    // The right column: "Data" at the top, then "Network", ("Files",) and the racer's editor on
    // the bottom.
    const float column = std::max(MinimumWidth(ToolWindow::Data), kRightColumnShare * display.x);
    const float networkWidth = std::max(column, kNetworkShare * display.x);
    const float right = display.x - kEdgeGap;
    const float dataHeight =
        std::min(display.y - 2.0f * kEdgeGap, std::max(DataMinimumHeight(), kDataHeightShare * display.y));
    at(ToolWindow::Data, ImVec2(right, kEdgeGap), ImVec2(1.0f, 0.0f), ImVec2(column, dataHeight));
    float top = kEdgeGap;
    if (seenOf(ToolWindow::Data).kept)
        top += seenOf(ToolWindow::Data).height + kEdgeGap;
    const float bottom = display.y - kEdgeGap;

    // "Files" at the bottom between the columns, when it fits there.
    const float middleLeft = kEdgeGap + std::max(left, testWidth) + kEdgeGap;
    const float middleRight = right - networkWidth - kEdgeGap;
    layout.filesInColumn = middleRight - middleLeft < kFilesWidth;
    if (!layout.filesInColumn)
    {
        at(ToolWindow::Files, ImVec2(0.5f * (middleLeft + middleRight), bottom), ImVec2(0.5f, 1.0f), ImVec2());
        PlaceOf(layout, ToolWindow::Files).maximumHeight = bottom - kEdgeGap;
    }

    // Heights of the column's windows below "Data"; "Network" open takes what is left, at least
    // its few rows. While they do not fit, the one opened longest ago is collapsed.
    const ToolWindow stack[] = {ToolWindow::Network, ToolWindow::Files, ToolWindow::RacerEditor};
    const auto inColumn = [&](ToolWindow window) {
        return seenOf(window).kept && (window != ToolWindow::Files || layout.filesInColumn);
    };
    const auto open = [&](ToolWindow window) {
        const ToolWindowLayout::Place& place = PlaceOf(layout, window);
        return inColumn(window) && ((!seenOf(window).collapsed && !place.collapse) || place.expand);
    };
    const float networkMinimum = title + kNetworkLines * ImGui::GetFrameHeightWithSpacing();
    const auto heightOf = [&](ToolWindow window) {
        if (!open(window))
            return title;
        return window == ToolWindow::Network ? networkMinimum : seenOf(window).openHeight;
    };
    const auto fits = [&]() {
        float needed = 0.0f;
        for (ToolWindow window : stack)
            if (inColumn(window))
                needed += heightOf(window) + kEdgeGap;
        return needed - kEdgeGap <= bottom - top;
    };
    for (;;)
    {
        int openCount = 0;
        for (ToolWindow window : stack)
            openCount += open(window) ? 1 : 0;
        if (fits() || openCount <= 1)
            break;
        ToolWindow oldest = ToolWindow::Data;
        for (ToolWindow window : stack)
            if (open(window) && (oldest == ToolWindow::Data ||
                                 PlaceOf(layout, window).expandedAt < PlaceOf(layout, oldest).expandedAt))
                oldest = window;
        PlaceOf(layout, oldest).collapse = true;
    }
    // Windows collapsed for want of room open again once there is room, the last opened first;
    // between the columns "Files" always has room.
    bool tried[kToolWindowCount] = {};
    ToolWindowLayout::Place& files = PlaceOf(layout, ToolWindow::Files);
    if (!layout.filesInColumn && files.collapsedForRoom && seenOf(ToolWindow::Files).kept &&
        seenOf(ToolWindow::Files).collapsed)
        files.expand = true;
    for (;;)
    {
        ToolWindow newest = ToolWindow::Data;
        for (ToolWindow window : stack)
        {
            const ToolWindowLayout::Place& place = PlaceOf(layout, window);
            if (inColumn(window) && place.collapsedForRoom && seenOf(window).collapsed && !tried[static_cast<int>(window)] &&
                (newest == ToolWindow::Data || place.expandedAt > PlaceOf(layout, newest).expandedAt))
                newest = window;
        }
        if (newest == ToolWindow::Data)
            break;
        tried[static_cast<int>(newest)] = true;
        PlaceOf(layout, newest).expand = true;
        if (!fits())
            PlaceOf(layout, newest).expand = false;
    }

    // From the bottom up: the editor, then "Files", then "Network" down to them.
    float below = bottom;
    if (inColumn(ToolWindow::RacerEditor))
    {
        at(ToolWindow::RacerEditor, ImVec2(right, below), ImVec2(1.0f, 1.0f), ImVec2());
        PlaceOf(layout, ToolWindow::RacerEditor).maximumHeight = std::max(title, below - top);
        below -= heightOf(ToolWindow::RacerEditor) + kEdgeGap;
    }
    else
    {
        at(ToolWindow::RacerEditor, ImVec2(right, bottom), ImVec2(1.0f, 1.0f), ImVec2());
    }
    if (layout.filesInColumn)
    {
        at(ToolWindow::Files, ImVec2(right, below), ImVec2(1.0f, 1.0f), ImVec2());
        if (inColumn(ToolWindow::Files))
        {
            const float networkRoom = inColumn(ToolWindow::Network) ? heightOf(ToolWindow::Network) + kEdgeGap : 0.0f;
            PlaceOf(layout, ToolWindow::Files).maximumHeight = std::max(title, below - top - networkRoom);
            below -= std::min(heightOf(ToolWindow::Files), PlaceOf(layout, ToolWindow::Files).maximumHeight) + kEdgeGap;
        }
    }
    // Its height is the room left in the column: as the display grows, so does it.
    const float networkHeight = std::max(title, below - top);
    at(ToolWindow::Network, ImVec2(right, top), ImVec2(1.0f, 0.0f), ImVec2(networkWidth, networkHeight));
    PlaceOf(layout, ToolWindow::Network).maximumHeight = networkHeight;
}

// The window's top-left corner pulled inside the display, as far as its size allows.
ImVec2 InsideDisplay(ImVec2 position, ImVec2 size)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    position.x = std::max(0.0f, std::min(position.x, display.x - size.x));
    position.y = std::max(0.0f, std::min(position.y, display.y - size.y));
    return position;
}

bool Differs(float a, float b)
{
    return std::fabs(a - b) > 1.0f;
}

// Whether something other than the arrangement moved or resized the window in the last frame.
bool MovedSinceLastFrame(const ToolWindowLayout::Place& place, const ImGuiWindow& window)
{
    const ImVec2 expected(place.anchor.x - place.pivot.x * window.Size.x, place.anchor.y - place.pivot.y * window.Size.y);
    if (Differs(window.Pos.x, expected.x) || Differs(window.Pos.y, expected.y))
        return true;
    // Sizes the arrangement gave; a collapsed window shows only its title bar's height.
    return (place.size.x > 0.0f && Differs(window.SizeFull.x, place.size.x)) ||
           (place.size.y > 0.0f && !window.Collapsed && Differs(window.SizeFull.y, place.size.y));
}

// A moved window keeps the user's place and size, inside the display: shrunk to it when the
// display is smaller, and back to the user's size when it grows again.
void KeepInside(ToolWindow window, ToolWindowLayout::Place& place, ImGuiWindow& existing)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImVec2 size = existing.Size;
    if (!FitsItself(window) && !existing.Collapsed)
    {
        // Resized by the user since the display shrank it: that is the user's size now.
        if (place.userSize.x > 0.0f && (Differs(existing.SizeFull.x, place.size.x) || Differs(existing.SizeFull.y, place.size.y)))
            place.userSize = ImVec2();
        const ImVec2 wanted = place.userSize.x > 0.0f ? place.userSize : existing.SizeFull;
        const ImVec2 fit(std::max(std::min(wanted.x, display.x), MinimumWidth(window)), std::min(wanted.y, display.y));
        place.userSize = Differs(fit.x, wanted.x) || Differs(fit.y, wanted.y) ? wanted : ImVec2();
        if (Differs(fit.x, existing.SizeFull.x) || Differs(fit.y, existing.SizeFull.y))
            ImGui::SetNextWindowSize(fit, ImGuiCond_Always);
        place.size = fit;
        size = fit;
    }
    const ImVec2 inside = InsideDisplay(existing.Pos, size);
    if (inside.x != existing.Pos.x || inside.y != existing.Pos.y)
        ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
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

float SettingLabelColumn()
{
    float widest = 0.0f;
    for (const SettingRow& row : SettingsTable())
        if ((row.surfaces & kInWindow) != 0)
            widest = std::max(widest, ImGui::CalcTextSize(row.label, nullptr, true).x);
    return widest + ImGui::GetStyle().ItemInnerSpacing.x;
}

float MinimumWidth(ToolWindow window)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    switch (window)
    {
    case ToolWindow::Configure:
        // Every label whole beside a widget still wide enough to use, and room for the
        // scrollbar that a short display brings. Its longer lines of text wrap.
        return WindowWidth(SettingLabelColumn() + kWidgetEms * ImGui::GetFontSize()) + style.ScrollbarSize;
    case ToolWindow::Data:
        // The row of run buttons, or the generation line under it with "Reset layout".
        return WindowWidth(std::max(ButtonWidth("Run Generation") + style.ItemSpacing.x + ButtonWidth("Run Generations"),
                                    std::max(TextWidth("Create Evolver First"), TextWidth("Generation #9999999")) +
                                        style.ItemSpacing.x + TextWidth("Reset layout")));
    case ToolWindow::Test:
    {
        // Every speed cell as wide as the widest label, with the table's cell padding and borders.
        float cell = 0.0f;
        for (const PreviewSpeed& speed : kPreviewSpeeds)
            cell = std::max(cell, TextWidth(speed.label));
        const float table = kPreviewSpeedCount * (cell + 2.0f * style.CellPadding.x + 1.0f) + 1.0f;
        // The preview's buttons, "Centre" included (an evolution strategy's run shows it).
        float buttons = 0.0f;
        for (const char* label : {"Random", "Best", "Centre", "Choose", "New start"})
            buttons += ButtonWidth(label) + style.ItemSpacing.x;
        buttons -= style.ItemSpacing.x;
        return WindowWidth(std::max({table, buttons, TextWidth("Current AI selected: #4999")}));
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
    // First, so that the arrangement's own collapsing, when there is no room, wins.
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
    PlaceToolWindow(window);
    if (ImGui::Begin(ToolWindowTitle(window), nullptr, flags))
        return true;
    ImGui::End();
    return false;
}

void ResetToolWindowLayout()
{
    ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kHandlerName);
    if (handler != nullptr)
        static_cast<ToolWindowLayout*>(handler->UserData)->resetRequested = true;
}

void ResetLayoutButton()
{
    const float width = ButtonWidth("Reset layout");
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f));
    if (ImGui::Button("Reset layout"))
        ResetToolWindowLayout();
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered())
        WrappedTooltip("Put every tool window back against its edge of the window, at its own size");
}

float TooltipWrapWidth()
{
    return std::min(kTooltipEms * ImGui::GetFontSize(), 0.5f * ImGui::GetIO().DisplaySize.x);
}

void WrappedTooltip(const char* text)
{
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(TooltipWrapWidth());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void PlaceToolWindow(ToolWindow window)
{
    ToolWindowLayout* layout = CurrentLayout();
    const float minimum = MinimumWidth(window);
    // "Files" fits its height to its contents and wraps them at its one width.
    const float maximumWidth = window == ToolWindow::Files ? kFilesWidth : FLT_MAX;
    if (layout == nullptr)
    {
        ImGui::SetNextWindowSizeConstraints(ImVec2(minimum, 0.0f), ImVec2(maximumWidth, FLT_MAX));
        return;
    }
    if (layout->arrangedFrame != ImGui::GetFrameCount())
        Arrange(*layout);

    ToolWindowLayout::Place& place = PlaceOf(*layout, window);
    ImGuiWindow* existing = ImGui::FindWindowByName(kTitles[static_cast<int>(window)]);
    // Where the window was put last frame, computed back from its size then: any other place
    // or size means something moved it. A window hidden last frame (measuring its size on
    // first use) has not been put yet.
    if (existing != nullptr && place.placed && !place.moved && existing->WasActive && !existing->Hidden &&
        MovedSinceLastFrame(place, *existing))
    {
        place.moved = true;
        place.size = existing->SizeFull;
        ImGui::MarkIniSettingsDirty();
    }

    float maximumHeight = FLT_MAX;
    if (!place.moved)
    {
        place.anchor = place.targetPos;
        place.pivot = place.targetPivot;
        place.placed = true;
        ImGui::SetNextWindowPos(place.anchor, ImGuiCond_Always, place.pivot);
        // A size of 0 on an axis fits the window to its contents on that axis, every frame. The
        // GUI makes no window smaller than its minimum size.
        const ImVec2 smallest = ImGui::GetStyle().WindowMinSize;
        place.size = ImVec2(place.targetSize.x > 0.0f ? std::max(place.targetSize.x, smallest.x) : 0.0f,
                            place.targetSize.y > 0.0f ? std::max(place.targetSize.y, smallest.y) : 0.0f);
        if (FitsItself(window))
            place.size = ImVec2();
        else
            ImGui::SetNextWindowSize(place.size, ImGuiCond_Always);
        if (place.collapse)
        {
            ImGui::SetNextWindowCollapsed(true, ImGuiCond_Always);
            place.collapsedForRoom = true;
        }
        if (place.expand)
        {
            ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
            place.collapsedForRoom = false;
        }
        maximumHeight = place.maximumHeight;
    }
    else if (existing != nullptr && existing->WasActive)
    {
        KeepInside(window, place, *existing);
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(minimum, 0.0f), ImVec2(maximumWidth, maximumHeight));
}
