#pragma once

#include "imgui.h"

// Where the pointer was when a mouse button went down or up, for the GUI frame that sees it.
//
// The GUI library's GLFW back-end reads the pointer's position and the buttons' state once per
// frame, as they are when the frame starts. A click whose pointer moves on before the next frame
// (a slow frame under software rendering, a quick flick of the hand) is then released away from
// the button it pressed, and the button does nothing. The positions recorded here put the
// pointer back where the press and the release happened for the frames that see them: the last
// motion reported before the button event when the pointer moved since the last frame, else
// where the pointer is as the event is handled (a pointer at rest, or one moved by a warp, which
// GLFW does not report as motion). GUI thread only: the callbacks and the frame both run there.
class ClickPositions
{
public:
    // From the cursor-position callback: the pointer's position as of the events handled so far.
    void OnCursor(double x, double y)
    {
        cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
        movedSinceFrame = true;
    }
    // From the mouse-button callback (any button, press or release); (x, y) is where the
    // pointer is now, as glfwGetCursorPos reads it.
    void OnButton(bool press, double x, double y)
    {
        if (!movedSinceFrame)
            cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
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
        movedSinceFrame = false;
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
    ImVec2 cursor{-FLT_MAX, -FLT_MAX}; // the pointer as of the events handled so far
    bool movedSinceFrame = false;      // the cursor callback reported motion since the last Apply
    ImVec2 pressAt{};                  // where the oldest press not yet seen by a frame happened
    ImVec2 releaseAt{};                // where the newest release not yet seen happened
    bool pressPending = false;
    bool releasePending = false;
};
