#pragma once

#include <array>

#include <imgui.h>

// Where the tool windows sit and how narrow they may get, in one place. Each window keeps to an
// edge of the display, so that the scene in the middle stays in view: "Configure" and "Test" down
// the left edge, "Data", the "Network" view under it and the racer's editor down the right edge,
// "Files" at the middle of the bottom edge. A window follows its edge whenever the display
// changes size, until the user moves it; from then on it stays where the user put it (kept in
// imgui.ini with the layout), only pulled back inside the display when the display shrinks. A
// layout file without the marks of moved windows is taken as the user's: every window it places
// stays there. While "Network" keeps to its edge its height is the room left in the right column
// (under "Data", above the racer's editor), and "Files" is one fixed width that fits between the
// left column and "Network" of the smallest window. The
// minimum widths hold always, so that no label or number of the window is cut off. GUI thread,
// inside a GUI frame, before the window's Begin.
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

// Which tool windows the user has moved, and where each was last put against its edge. One per
// GUI context (the application owns it); read and written through the context's settings handler.
struct ToolWindowLayout
{
    struct Place
    {
        bool moved = false;  // dragged away from its edge (by the user, or by a test)
        bool placed = false; // put against its edge in an earlier frame of this session
        ImVec2 anchor;       // the point of the edge it was put against, pixels
        ImVec2 pivot;        // which point of the window sits on the anchor (0..1 each)
    };
    std::array<Place, kToolWindowCount> places; // indexed by ToolWindow
    bool movedRead = false;          // the layout file read had the "moved" marks (a file from
                                     // before them has none: its saved places all win)
};

// Registers layout with the current GUI context so that PlaceToolWindow finds it and imgui.ini
// keeps its "moved" marks. After the context is made, before its first frame; layout outlives
// the context.
void InstallToolWindowLayout(ToolWindowLayout& layout);

// The place, first-use size and size limits of the window about to begin.
void PlaceToolWindow(ToolWindow window);
// Places and begins a window that starts collapsed, so that its title bar leaves the scene
// free until the user opens it. False while it is collapsed: it has been ended, and the caller
// draws nothing of it; true: the caller draws its contents and ends it.
bool BeginCollapsedToolWindow(ToolWindow window, ImGuiWindowFlags flags);
// The narrowest the window may be: its longest line of text (the widest number it shows
// included) with the window's padding.
float MinimumWidth(ToolWindow window);
// The window's title, as its Begin names it.
const char* ToolWindowTitle(ToolWindow window);
