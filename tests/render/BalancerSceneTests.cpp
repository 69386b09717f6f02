#include <cmath>
#include <cstdlib>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "games/BalancerSystem.h"
#include "render/RendererCanvas.h"
#include "WindowFixture.h"

namespace
{
using Pack = BalancerSystem::BalancerDataPack;

// The balancer's scene under the game camera (zoom 100), the poles leaning apart.
class BalancerScene : public WindowTest
{
protected:
    void SetUp() override
    {
        Renderer& renderer = TestRenderer();
        system = std::make_unique<BalancerSystem>();
        pack.poleAngle1 = 0.15f;
        pack.poleAngle2 = -0.1f;
        pack.cartPosition = 0.5f;
        BeginScene(renderer, 100.0f);
        system->Draw(pack, CanvasFor(renderer));
        renderer.FlushLines();
        // Set WORKBENCH_SCREENSHOTS to a directory to look at the scene.
        if (const char* directory = std::getenv("WORKBENCH_SCREENSHOTS"))
            SaveBackBuffer(std::string(directory) + "/balancer.png");
    }

    std::unique_ptr<BalancerSystem> system;
    Pack pack;
};

TEST_F(BalancerScene, DrawsFrameGroundCartPolesAndLimits)
{
    Renderer& renderer = TestRenderer();
    ASSERT_TRUE(renderer.ImageTexture(GameImage::Minecart).loaded) << "minecart.png is read from the working directory";

    GLfloat lineWidth = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_EQ(lineWidth, 3.0f);

    const float s = BalancerSystem::kWorldPerMetre;
    const Vec2 hinge{s * pack.cartPosition, -20.55f};
    struct Probe
    {
        const char* what;
        Vec2 at;
        std::array<uint8_t, 3> colour;
        int radius; // pixels: lines are 3 pixels wide, so look around them
    };
    const Probe probes[] = {
        {"left frame", {-47.025f, 10.0f}, {51, 51, 51}, 0},
        {"right frame", {47.025f, -10.0f}, {51, 51, 51}, 0},
        {"top frame", {20.0f, 47.025f}, {51, 51, 51}, 0},
        {"bottom frame", {-20.0f, -47.025f}, {51, 51, 51}, 0},
        {"ground", {-30.0f, -40.0f}, {102, 204, 102}, 0},
        {"ground under the cart", {s * pack.cartPosition, -35.0f}, {102, 204, 102}, 0},
        {"sky", {-20.0f, 20.0f}, {0, 0, 0}, 0},
        {"right track end", {40.55f, 10.0f}, {255, 0, 0}, 2},
        {"left track end", {-40.55f, 10.0f}, {255, 0, 0}, 2},
        {"first pole", hinge + Vec2{10.0f * std::sin(0.15f), 10.0f * std::cos(0.15f)}, {0, 0, 255}, 2},
        {"second pole", hinge + Vec2{16.0f * std::sin(-0.1f), 16.0f * std::cos(-0.1f)}, {0, 255, 0}, 2},
        {"right angle limit", hinge + Vec2{12.0f * std::sin(0.209f), 12.0f * std::cos(0.209f)}, {255, 0, 0}, 2},
        {"left angle limit", hinge + Vec2{-12.0f * std::sin(0.209f), 12.0f * std::cos(0.209f)}, {255, 0, 0}, 2},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(ColourNear(renderer, probe.at, probe.colour, probe.radius)) << probe.what;

    // The cart stands where the ground would otherwise show, and hides the poles' feet.
    const Vec2 cartCentre{s * pack.cartPosition, -23.55f};
    EXPECT_FALSE(ColourNear(renderer, cartCentre, {0, 0, 0}, 0));
    EXPECT_FALSE(ColourNear(renderer, cartCentre, {102, 204, 102}, 0));
    EXPECT_FALSE(ColourNear(renderer, hinge, {0, 0, 255}, 1));
    EXPECT_FALSE(ColourNear(renderer, hinge, {255, 0, 0}, 1));
    // Nothing of the cart is left at the middle of the track, where it would stand unmoved.
    EXPECT_TRUE(ColourNear(renderer, {-4.0f, -23.55f}, {0, 0, 0}, 0));
}
} // namespace
