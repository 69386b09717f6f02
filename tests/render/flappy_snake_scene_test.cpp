/*
 * Draws one frame of a game in a real window and checks single pixels of the back buffer against
 * the colours the scene must show at chosen world points. Each test runs in a fixed order: SetUp
 * initialises the renderer, sets the zoom and a magenta clear colour; BeginFrame clears and sets
 * the camera; the game's Draw runs; EndFrame flushes and waits for the GPU; then the pixel checks
 * run, and Present comes last. TearDown shuts the renderer down. At maps a world point to a window
 * pixel through the renderer's projection and view, so it depends on UpdateCamera having run in
 * BeginFrame.
 */
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "games/FlappyBirdSystem.h"
#include "games/SnakeSystem.h"
#include "render/Renderer.h"

// Draws the flappy bird and snake scenes in a real window and reads back the pixels at points
// whose colour the scene fixes. Set WORKBENCH_KEEP_SCENE to leave each scene on screen for a
// screenshot.
namespace
{
struct Colour
{
    int r, g, b;
};

// Rounds each channel to the nearest byte, so an expected colour can be given in the 0 to 1 floats
// the scenes use: 0.5 gives 127.5 + 0.5 = 128.
Colour ToBytes(Vec3 c)
{
    return {static_cast<int>(c.x * 255.0f + 0.5f), static_cast<int>(c.y * 255.0f + 0.5f),
            static_cast<int>(c.z * 255.0f + 0.5f)};
}

class GameSceneTest : public ::testing::Test
{
protected:
    Renderer renderer;

    void SetUp() override
    {
        renderer.Init();
        // Set before BeginFrame's UpdateCamera, which builds the projection that At reads.
        renderer.cameraZoom = 100.0f; // as after every game switch
        // Magenta tells the window's background from the scenes' own black.
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    }

    void TearDown() override { renderer.Shutdown(); }

    // The viewport covers the whole framebuffer, which is what At assumes when it scales
    // normalised coordinates by the framebuffer width and height.
    void BeginFrame()
    {
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(renderer.window, &width, &height);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.UpdateCamera();
    }

    void EndFrame()
    {
        // Queued lines are drawn here, and glFinish waits for the GPU, so the reads that follow
        // see the finished frame.
        renderer.FlushLines();
        glFinish();
    }

    void Present()
    {
        // Does nothing unless the variable is set. Swapping leaves the back buffer's contents
        // undefined, so each test calls this only after all its reads.
        if (std::getenv("WORKBENCH_KEEP_SCENE") == nullptr)
            return;
        glfwSwapBuffers(renderer.window);
        glfwPollEvents();
        glFinish();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    // The colour of the back buffer at a world point.
    Colour At(Vec2 world)
    {
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(renderer.window, &width, &height);
        // Clip x and y are used directly as normalised coordinates, with no division by w. With
        // width 800, clip x 0 gives (0 + 1) * 0.5 * 800 = pixel 400.
        const Vec4 clip = renderer.projection * renderer.view * Vec4{world.x, world.y, 0.0f, 1.0f};
        const int px = static_cast<int>((clip.x + 1.0f) * 0.5f * static_cast<float>(width));
        const int py = static_cast<int>((clip.y + 1.0f) * 0.5f * static_cast<float>(height));
        unsigned char pixel[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    // Allows 3 per channel either way, and labels any failure with what.
    void ExpectColour(const char* what, Vec2 world, Colour expected)
    {
        const Colour actual = At(world);
        EXPECT_NEAR(actual.r, expected.r, 3) << what;
        EXPECT_NEAR(actual.g, expected.g, 3) << what;
        EXPECT_NEAR(actual.b, expected.b, 3) << what;
    }
};

// The same tolerance of 3 per channel as ExpectColour, for checks that expect a colour not to
// match.
bool Near(Colour a, Colour b)
{
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}
} // namespace

TEST_F(GameSceneTest, FlappyBirdShowsSkyBirdAndPipes)
{
    FlappyBirdSystem system; // after Init, so "bird.png" reaches the GPU
    ASSERT_TRUE(system.birdTexture.loaded) << "bird.png must be in the working directory";
    std::unique_ptr<GameSystem::DataPack> owned(system.CreatePack());
    auto& pack = static_cast<FlappyBirdSystem::FlappyBirdDataPack&>(*owned);
    pack.birdHeight = 3.0f; // world y 0
    pack.birdVelocity = 3.0f;
    pack.pipeX = 2.0f;      // world x 40
    pack.gapBottom = 1.5f;  // world y -30
    pack.gapHeight = 2.0f;  // up to world y 10

    BeginFrame();
    system.Draw(pack, renderer);
    EndFrame();

    const Colour sky = ToBytes({0.1f, 0.6f, 0.8f});
    const Colour pipe = ToBytes({0.2f, 0.9f, 0.2f});
    ExpectColour("sky", {-60.0f, 40.0f}, sky);
    ExpectColour("lower pipe", {40.0f, -45.0f}, pipe);
    ExpectColour("upper pipe", {40.0f, 50.0f}, pipe);
    ExpectColour("gap", {40.0f, 0.0f}, sky);
    ExpectColour("pipe's edge, outside", {46.5f, -45.0f}, sky);
    // Magenta is the clear colour, so this checks that the scene draws nothing above the ceiling.
    ExpectColour("above the ceiling", {0.0f, 70.0f}, {255, 0, 255});
    // The bird comes from a texture, so its centre is checked against ranges rather than one exact
    // colour.
    const Colour bird = At({-1.0f, 0.0f});
    EXPECT_FALSE(Near(bird, sky)) << "the bird covers its centre";
    EXPECT_GT(bird.r, 200) << "a yellow bird";
    EXPECT_GT(bird.g, 150);
    EXPECT_LT(bird.b, 100);
    Present();
}

TEST_F(GameSceneTest, SnakeShowsBorderFieldFoodAndAFacedSnake)
{
    SnakeSystem system;
    std::unique_ptr<GameSystem::DataPack> owned(system.CreatePack());
    auto& pack = static_cast<SnakeSystem::SnakeDataPack&>(*owned);
    pack.body = {{10, 10}, {11, 10}, {12, 10}, {12, 11}};
    pack.direction = SnakeSystem::kHeadingLeft;
    pack.food = {20, 20};

    BeginFrame();
    system.Draw(pack, renderer);
    EndFrame();

    // Maps a grid cell to its centre in world space: cell 10 gives 31.666667 − 45.916668 = −14.25,
    // and cell 20 gives 17.416666.
    auto centre = [](int x, int y) { return Vec2{3.1666667f * x - 45.916668f, 3.1666667f * y - 45.916668f}; };
    const Vec2 head = centre(10, 10);
    // Magenta, the clear colour: the scene draws nothing this far out.
    ExpectColour("outside", {70.0f, 0.0f}, {255, 0, 255});
    ExpectColour("border", {49.0f, 30.0f}, ToBytes({0.3f, 0.3f, 0.3f}));
    ExpectColour("marker", {49.083332f, 1.583332f}, ToBytes({0.5f, 0.5f, 0.5f}));
    ExpectColour("marker below", {1.583332f, -49.083336f}, ToBytes({0.5f, 0.5f, 0.5f}));
    ExpectColour("field", {0.0f, -30.0f}, {0, 0, 0});
    ExpectColour("food", centre(20, 20), ToBytes({1.0f, 0.0f, 0.0f}));
    ExpectColour("body", centre(12, 11), ToBytes({0.3f, 0.8f, 0.3f}));
    // The snake heads toward −x, so one unit toward +x is behind the eyes, on the bare head
    // colour.
    ExpectColour("head behind the eyes", head + Vec2{1.0f, 0.0f}, ToBytes({0.25f, 0.7f, 0.25f}));
    // Heading -x: the mouth is across the head's left edge, the eyes above and below its centre.
    ExpectColour("mouth", head + Vec2{-1.3194444f, 1.2f}, ToBytes({0.0f, 0.3f, 0.0f}));
    ExpectColour("one pupil", head + Vec2{0.0f, -1.0555556f}, {0, 0, 0});
    ExpectColour("other pupil", head + Vec2{0.0f, 1.0555556f}, {0, 0, 0});
    Present();
}
