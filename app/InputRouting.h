#pragma once

struct GLFWwindow;
class Application;

// The window's input callbacks, installed before the GUI's, which chains to them. The
// application is the window's user pointer. They translate the window's codes into the games'
// (GameKey, KeyAction, GameMouseButton) here and nowhere else, and pass clicks with the cursor in
// world units. Events reach the game only while an evolver is constructed; presses and scrolls
// only when the GUI does not want the mouse, and then also the racer's editor when the game
// has an editable track. Releases always, so that no drag outlives its button. Keys always.
// Every callback keeps the frame loop awake (Application::settleFrames). GUI thread.
namespace InputRouting
{
    // Makes app the window's user pointer and installs the callbacks below.
    void Install(GLFWwindow* window, Application& app);

    void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    void ScrollCallback(GLFWwindow* window, double xOffset, double yOffset);
    // These only keep the frame loop awake (and note the cursor for ClickPositions): the GUI
    // reads the cursor itself, and a window uncovered or resized is drawn again.
    void CursorPosCallback(GLFWwindow* window, double x, double y);
    void RefreshCallback(GLFWwindow* window);
}
