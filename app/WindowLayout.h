#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

// Where the tool windows sit and how large they are, in one place. Each window keeps to an edge
// of the display, so that the scene in the middle stays in view: "Configure" and "Test" down the
// left edge, "Data", the "Network" view under it and the racer's editor down the right edge,
// "Files" at the bottom between the two columns, or, when the display is too narrow for that, in
// the right column above the editor. A window that keeps to its edge has its place and its size
// worked out again every frame from the display's size, so that it grows back when the display
// grows (whatever size the layout file kept). No two of them overlap: where a column is too
// short for every open window in it, the one opened longest ago is collapsed to its title bar,
// and opened again once the room is back.
// A window the user moves or resizes stays where and as large as the user made it (kept in
// imgui.ini with the layout), only pulled back inside the display, and shrunk to it, when the
// display shrinks; it grows back to the user's size when the display grows again. A layout file
// without the marks of moved windows is taken as the user's: every window it places stays there.
// "Reset layout" puts every window back against its edge. The minimum widths hold always, so
// that no label or number of a window is cut off. GUI thread, inside a GUI frame, before the
// window's Begin.
enum class ToolWindow
{
    Configure,
    Data,
    Test,
    RacerEditor,
    Network,
    Files,
};
constexpr int kToolWindowCount = 6;

// Which tool windows the user has moved, and where each was last put. One per GUI context (the
// application owns it); read and written through the context's settings handler. GUI thread.
struct ToolWindowLayout
{
    struct Place
    {
        bool moved = false;  // dragged away from its edge or resized (by the user, or by a test)
        bool placed = false; // put against its edge in an earlier frame of this session
        ImVec2 anchor;       // the point of the edge it was put against, pixels
        ImVec2 pivot;        // which point of the window sits on the anchor (0..1 each)
        ImVec2 size;         // the size it was given then, pixels; 0 on an axis fitted to its contents
        ImVec2 userSize;     // a moved window's own size before the display shrank it; 0: not shrunk
        bool wasCollapsed = true; // collapsed in the last frame it was shown
        uint32_t expandedAt = 0;  // when the user last opened it (a count of openings); 0: at start
        bool collapse = false;    // the arrangement collapses it this frame: no room in its column
        bool expand = false;      // the arrangement opens it again this frame: room again
        bool collapsedForRoom = false; // collapsed by the arrangement, untouched by the user since
        ImVec2 targetPos;         // this frame's place (its pivot's point), pivot and size from
        ImVec2 targetPivot;       // the arrangement
        ImVec2 targetSize;        // (0 on an axis: fitted to its contents)
        float maximumHeight = 0.0f;
    };
    std::array<Place, kToolWindowCount> places; // indexed by ToolWindow
    bool movedRead = false;     // the layout file read had the "moved" marks (a file from
                                // before them has none: its saved places all win)
    uint32_t openings = 0;      // windows opened by the user so far; orders expandedAt
    int arrangedFrame = -1;     // the GUI frame whose arrangement the places hold
    bool filesInColumn = false; // this frame "Files" stands in the right column
    bool resetRequested = false; // "Reset layout" was pressed: applied at the next arrangement
};

// The least height of the chart in "Data", pixels: below it the window scrolls instead.
constexpr float kMinimumChartHeight = 120.0f;

// Registers layout with the current GUI context so that PlaceToolWindow finds it and imgui.ini
// keeps its "moved" marks. After the context is made, before its first frame; layout outlives
// the context.
void InstallToolWindowLayout(ToolWindowLayout& layout);

// The place, size and size limits of the window about to begin.
void PlaceToolWindow(ToolWindow window);
// Places and begins a window that starts collapsed, so that its title bar leaves the scene
// free until the user opens it. False while it is collapsed: it has been ended, and the caller
// draws nothing of it; true: the caller draws its contents and ends it.
bool BeginCollapsedToolWindow(ToolWindow window, ImGuiWindowFlags flags);
// Every window back against its edge, at its computed size, open or collapsed as at the first
// start ("Files" and "Network" collapsed). Takes effect in the next frame.
void ResetToolWindowLayout();
// A small "Reset layout" button that calls ResetToolWindowLayout, with a tooltip saying what it
// does; drawn at the right end of the current line.
void ResetLayoutButton();
// The narrowest the window may be: its longest line of text (the widest number it shows
// included), or its labels whole beside a usable widget, with the window's padding.
float MinimumWidth(ToolWindow window);
// The room a column of labels beside the settings' widgets needs: the longest label of every
// setting the "Configure" window can show, whichever algorithm is chosen, and the gap before it.
// Push its negative as the item width so that widgets take the rest.
float SettingLabelColumn();
// The width at which a tooltip's text wraps, so that it stays inside the display.
float TooltipWrapWidth();
// A tooltip whose text wraps inside the display instead of running off it.
void WrappedTooltip(const char* text);
// The window's title, as its Begin names it.
const char* ToolWindowTitle(ToolWindow window);
