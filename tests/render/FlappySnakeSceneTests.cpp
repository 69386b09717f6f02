/*
 * Draws hand-set FlappyBird and Snake packs in the test window under the game camera, then reads
 * pixels back at world positions. Begin clears to magenta and starts the scene; End flushes the
 * queued lines, can save a screenshot and sets the clear colour back to black, so each Draw sits
 * between a Begin and an End before anything is probed. Most probes want an exact colour at one
 * pixel (radius 0). The bird's tilt is measured from the beak's mean height at three velocities,
 * and the snake's face is checked against each heading.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "games/FlappyBirdSystem.h"
#include "games/SnakeSystem.h"
#include "render/RendererCanvas.h"
#include "WindowFixture.h"

namespace
{
std::array<uint8_t, 3> Bytes(Vec3 colour)
{
    // Each channel is rounded to the nearest byte: 0.1 gives 25.5 + 0.5 = 26, and 0.6 gives 153.
    return {static_cast<uint8_t>(colour.x * 255.0f + 0.5f), static_cast<uint8_t>(colour.y * 255.0f + 0.5f),
            static_cast<uint8_t>(colour.z * 255.0f + 0.5f)};
}

// The Begin clear colour, so a magenta pixel is one that no draw covered.
constexpr std::array<uint8_t, 3> kMagenta{255, 0, 255};

// The mean world height of the orange pixels (the bird's beak) in the square of 16 units
// around centre; NaN when there are none.
float BeakHeight(const Renderer& renderer, Vec2 centre)
{
    const auto low = WorldToPixel(renderer, centre + Vec2{-8.0f, -8.0f});
    const auto high = WorldToPixel(renderer, centre + Vec2{8.0f, 8.0f});
    // World units per pixel, from the window rows that the 16-unit square spans; if it spans 32
    // rows, each row is 0.5 units.
    const float unitsPerPixel = 16.0f / static_cast<float>(high[1] - low[1]);
    float sum = 0.0f;
    int count = 0;
    for (int y = low[1]; y <= high[1]; ++y)
    {
        for (int x = low[0]; x <= high[0]; ++x)
        {
            const auto pixel = ReadPixel(x, y);
            // Orange: strong red, middling green, little blue.
            if (pixel[0] > 200 && pixel[1] < 150 && pixel[2] < 90)
            {
                // The pixel row is turned back into a world height above the square's bottom edge.
                sum += centre.y - 8.0f + static_cast<float>(y - low[1]) * unitsPerPixel;
                ++count;
            }
        }
    }
    return count > 0 ? sum / static_cast<float>(count) : std::nanf("");
}

// The scenes under the game camera (zoom 100). Magenta tells the window's background from the
// scenes' own black.
class FlappySnakeScene : public WindowTest
{
protected:
    void Begin()
    {
        // Set before BeginScene, so this clear colour is the one in force when the scene starts.
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        BeginScene(TestRenderer(), 100.0f);
    }

    void End(const char* name)
    {
        TestRenderer().FlushLines();
        // Set WORKBENCH_SCREENSHOTS to a directory to look at the scene.
        if (const char* directory = std::getenv("WORKBENCH_SCREENSHOTS"))
            SaveBackBuffer(std::string(directory) + "/" + name + ".png");
        // Black again, so whatever draws next in this window gets the usual background.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
};
} // namespace

TEST_F(FlappySnakeScene, FlappyBirdShowsSkyTiltedBirdAndPipes)
{
    Renderer& renderer = TestRenderer();
    FlappyBirdSystem system;
    ASSERT_TRUE(renderer.ImageTexture(GameImage::Bird).loaded) << "bird.png is read from the working directory";
    std::unique_ptr<GameSystem::DataPack> owned(system.CreatePack());
    // CreatePack of this system returns its own pack type, which the cast relies on to reach the
    // bird's fields.
    auto& pack = static_cast<FlappyBirdSystem::FlappyBirdDataPack&>(*owned);
    pack.birdHeight = 3.0f; // world y 0
    pack.pipeX = 2.0f;      // world x 40
    pack.gapBottom = 1.5f;  // world y -30
    pack.gapHeight = 2.0f;  // up to world y 10

    const auto sky = Bytes({0.1f, 0.6f, 0.8f});
    const auto pipe = Bytes({0.2f, 0.9f, 0.2f});
    struct Probe
    {
        const char* what;
        Vec2 at;
        std::array<uint8_t, 3> colour;
    };
    const Probe probes[] = {
        {"sky", {-60.0f, 40.0f}, sky},
        {"sky's lower left corner", {-99.0f, -59.0f}, sky},
        {"lower pipe", {40.0f, -45.0f}, pipe},
        {"lower pipe's top", {40.0f, -31.0f}, pipe},
        {"upper pipe", {40.0f, 50.0f}, pipe},
        {"upper pipe's bottom", {40.0f, 11.0f}, pipe},
        {"gap", {40.0f, 0.0f}, sky},
        {"beside the pipe", {46.5f, -45.0f}, sky},
        {"above the ceiling", {0.0f, 65.0f}, kMagenta},
        {"beyond the sky", {105.0f, 0.0f}, kMagenta},
    };

    Begin();
    system.Draw(pack, CanvasFor(renderer));
    End("flappy_level");
    for (const Probe& probe : probes)
        EXPECT_TRUE(ColourNear(renderer, probe.at, probe.colour, 0)) << probe.what;
    // The bird sprite is centred at world (-1, 0), where its body shows yellow.
    const auto bird = ReadWorld(renderer, {-1.0f, 0.0f});
    EXPECT_GT(bird[0], 200) << "a yellow bird covers its centre";
    EXPECT_GT(bird[1], 150);
    EXPECT_LT(bird[2], 100);

    // The bird tilts up to 10 degrees up when rising and down when falling: its beak, about 4.6
    // units ahead of the sprite's centre, rises or sinks by about 4.6 x sin(10 degrees) = 0.8.
    float beakHeights[3] = {};
    // Velocity 0 is drawn again as the baseline, measured in the same way as the other two.
    const float velocities[3] = {0.0f, 5.0f, -5.0f};
    const char* names[3] = {"flappy_level_again", "flappy_rising", "flappy_falling"};
    for (int i = 0; i < 3; ++i)
    {
        pack.birdVelocity = velocities[i];
        Begin();
        system.Draw(pack, CanvasFor(renderer));
        End(names[i]);
        beakHeights[i] = BeakHeight(renderer, {-1.0f, 0.0f});
    }
    // ASSERT stops the test here, as comparisons with NaN would fail without saying why.
    ASSERT_FALSE(std::isnan(beakHeights[0])) << "the beak is orange";
    // 0.4 is half the expected 0.8, which leaves room for how the edge pixels are smoothed.
    EXPECT_GT(beakHeights[1], beakHeights[0] + 0.4f) << "rising: the beak raised";
    EXPECT_LT(beakHeights[2], beakHeights[0] - 0.4f) << "falling: the beak lowered";
}

TEST_F(FlappySnakeScene, SnakeShowsBorderFieldFoodAndAFacedSnake)
{
    Renderer& renderer = TestRenderer();
    SnakeSystem system;
    std::unique_ptr<GameSystem::DataPack> owned(system.CreatePack());
    auto& pack = static_cast<SnakeSystem::SnakeDataPack&>(*owned);
    // Head first: three cells along x, then one up, so the tail turns away from the head.
    pack.body = {{10, 10}, {11, 10}, {12, 10}, {12, 11}};
    pack.direction = SnakeSystem::kHeadingLeft;
    pack.food = {20, 20};

    // Cell to world by one linear map: cell 10 gives 3.1666667 x 10 - 45.916668 = -14.25.
    auto centre = [](int x, int y) { return Vec2{3.1666667f * x - 45.916668f, 3.1666667f * y - 45.916668f}; };
    const Vec2 head = centre(10, 10);
    struct Probe
    {
        const char* what;
        Vec2 at;
        std::array<uint8_t, 3> colour;
    };
    // Heading -x: the mouth lies across the head's left edge, the eyes below and above its centre.
    const Probe probes[] = {
        {"outside", {60.0f, 0.0f}, kMagenta},
        {"border", {49.0f, 30.0f}, Bytes({0.3f, 0.3f, 0.3f})},
        {"border's corner", {-50.5f, -50.5f}, Bytes({0.3f, 0.3f, 0.3f})},
        {"right marker", {49.083332f, 1.583332f}, Bytes({0.5f, 0.5f, 0.5f})},
        {"left marker", {-49.083336f, 1.583332f}, Bytes({0.5f, 0.5f, 0.5f})},
        {"top marker", {1.583332f, 49.083332f}, Bytes({0.5f, 0.5f, 0.5f})},
        {"bottom marker", {1.583332f, -49.083336f}, Bytes({0.5f, 0.5f, 0.5f})},
        {"field", {0.0f, -30.0f}, {0, 0, 0}},
        {"field's corner", {-47.0f, 47.0f}, {0, 0, 0}},
        {"food", centre(20, 20), Bytes({1.0f, 0.0f, 0.0f})},
        {"body", centre(12, 11), Bytes({0.3f, 0.8f, 0.3f})},
        {"head behind the eyes", head + Vec2{1.0f, 0.0f}, Bytes({0.25f, 0.7f, 0.25f})},
        {"mouth", head + Vec2{-1.3194444f, 1.2f}, Bytes({0.0f, 0.3f, 0.0f})},
        {"one pupil", head + Vec2{0.0f, -1.0555556f}, {0, 0, 0}},
        {"other pupil", head + Vec2{0.0f, 1.0555556f}, {0, 0, 0}},
    };

    Begin();
    system.Draw(pack, CanvasFor(renderer));
    End("snake");
    for (const Probe& probe : probes)
        EXPECT_TRUE(ColourNear(renderer, probe.at, probe.colour, 0)) << probe.what;
}

TEST_F(FlappySnakeScene, SnakeFacesItsHeading)
{
    Renderer& renderer = TestRenderer();
    SnakeSystem system;
    std::unique_ptr<GameSystem::DataPack> owned(system.CreatePack());
    auto& pack = static_cast<SnakeSystem::SnakeDataPack&>(*owned);
    pack.body = {{15, 15}};
    pack.food = {0, 0};
    // The same cell-to-world map as centre in the test above, for cell (15, 15).
    const Vec2 head{3.1666667f * 15 - 45.916668f, 3.1666667f * 15 - 45.916668f};
    const auto mouth = Bytes({0.0f, 0.3f, 0.0f});
    // Offsets from the head's centre to each of its four sides, indexed like the heading values:
    // index 0 is the -x side, where the mouth lies when heading is 0.
    const Vec2 fronts[4] = {{-1.3194444f, 0.0f}, {0.0f, 1.3194444f}, {1.3194444f, 0.0f}, {0.0f, -1.3194444f}};
    // The direction field is given each of its four values in turn.
    for (int8_t heading = 0; heading < 4; ++heading)
    {
        pack.direction = heading;
        Begin();
        system.Draw(pack, CanvasFor(renderer));
        End("snake_heading");
        for (int side = 0; side < 4; ++side)
        {
            // The mouth colour must appear on exactly one side, the one whose index equals the
            // heading.
            EXPECT_EQ(ColourNear(renderer, head + fronts[side], mouth, 0), side == heading)
                << "heading " << int(heading) << ", side " << side;
        }
    }
}
