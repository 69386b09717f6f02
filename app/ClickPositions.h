#pragma once

#include "imgui.h"

// Where the pointer was when a mouse button went down or up, for the GUI frame that sees it.
//
// The GUI library's GLFW back-end reads the pointer's position and the buttons' state once per
// frame, as they are when the frame starts. A click whose pointer moves on before the next frame
// (a slow frame under software rendering, a quick flick of the hand) is then released away from
// the button it pressed, and the button does nothing. The positions recorded here, in event
// order, put the pointer back where the press and the release happened for the frames that see
// them. GUI thread only: the callbacks and the frame both run there.
class ClickPositions
{
public:
    // From the cursor-position callback: the pointer's position as of the events handled so far.
    void OnCursor(double x, double y)
    {
        cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
        cursorKnown = true;
    }
    // From the mouse-button callback (any button, press or release).
    void OnButton(bool press)
    {
        if (!cursorKnown)
            return; // no motion seen yet: the frame's own reading is as good as any
        if (press && !pressPending)
        {
            pressPending = true;
            pressAt = cursor;
        }
        else if (!press)
        {
            releasePending = true;
            releaseAt = cursor;
        }
    }
    // After the back-end's NewFrame and before ImGui::NewFrame: the press is seen in the frame
    // after it, the release in the frame after that at the earliest, each where it happened.
    void Apply(ImGuiIO& io)
    {
        if (pressPending)
        {
            io.MousePos = pressAt;
            pressPending = false;
        }
        else if (releasePending)
        {
            io.MousePos = releaseAt;
            releasePending = false;
        }
    }

private:
    ImVec2 cursor{-FLT_MAX, -FLT_MAX}; // the last position the cursor callback reported
    bool cursorKnown = false;
    ImVec2 pressAt{};                  // where the oldest press not yet seen by a frame happened
    ImVec2 releaseAt{};                // where the newest release not yet seen happened
    bool pressPending = false;
    bool releasePending = false;
};
