#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "maths/Maths.h"
#include "render/Renderer.h"

// Tests that draw into a real window. The first suite opens the window and it stays open until
// the test program ends: one Renderer's Shutdown terminates GLFW, so two may never be open at a
// time, and the OpenGL driver does not come back cleanly from a second Init in one process.
class WindowTest : public testing::Test
{
public:
    static void SetUpTestSuite();

protected:
    // The shared renderer, initialised (needs a display).
    static Renderer& TestRenderer();
};

// Starts a scene as the main loop does: clear, viewport over the window, camera at the origin
// unrotated with the given zoom, then UpdateCamera.
void BeginScene(Renderer& renderer, float zoom = 10.0f);

// RGBA of one pixel of the back buffer, x from the left and y from the bottom.
std::array<uint8_t, 4> ReadPixel(int x, int y);
// The pixel that shows world point p under an unmoved, unrotated camera.
std::array<int, 2> WorldToPixel(const Renderer& renderer, Vec2 p);
std::array<uint8_t, 4> ReadWorld(const Renderer& renderer, Vec2 p);
// Whether some pixel within radius pixels of world point p has the colour (each channel within 2).
bool ColourNear(const Renderer& renderer, Vec2 p, std::array<uint8_t, 3> colour, int radius);

// Writes the back buffer to a PNG file (top row first), for looking at a scene by eye.
void SaveBackBuffer(const std::string& path);
// A fresh directory for the files a test writes; the test removes it when done.
std::string TempDirectory();
