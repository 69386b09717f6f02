#pragma once

// Where the tool windows open and how narrow they may get, in one place. Without a saved layout
// (imgui.ini) each window opens against an edge of the display, so that the scene in the middle
// stays in view: "Configure" and "Test" down the left edge, "Data", then the racer's editor and
// the "Network" view down the right edge, "Files" at the middle of the bottom edge. A saved
// layout wins over these places; the minimum widths hold always, so that no label or number of
// the window is cut off. GUI thread, inside a GUI frame, before the window's Begin.
enum class ToolWindow
{
    Configure,
    Data,
    Test,
    RacerEditor,
    Network,
    Files,
};

// The first-use place and size, and the minimum width, of the window about to begin.
void PlaceToolWindow(ToolWindow window);
// The narrowest the window may be: its longest line of text (the widest number it shows
// included) with the window's padding.
float MinimumWidth(ToolWindow window);
