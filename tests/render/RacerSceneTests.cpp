#include <cmath>
#include <cstdlib>
#include <memory>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "games/RacerSystem.h"
#include "render/RendererCanvas.h"
#include "WindowFixture.h"

namespace
{
using Pack = RacerSystem::RacerDataPack;

// The racer's scene under a camera that shows the whole default track, the car a little way
// along the first bend with the debug view on.
class RacerScene : public WindowTest
{
protected:
    void SetUp() override
    {
        racer = std::make_unique<RacerSystem>();
        pack.position = racer->centreLine[10];
        const Vec2 next = racer->centreLine[11];
        pack.angle = std::atan2(next.y - pack.position.y, next.x - pack.position.x);
        view.showDebug = true;
    }

    void DrawScene()
    {
        Renderer& renderer = TestRenderer();
        BeginScene(renderer, 75.0f);
        racer->DrawView(pack, CanvasFor(renderer), view);
        renderer.FlushLines();
    }

    void Save(const char* name)
    {
        // Set WORKBENCH_SCREENSHOTS to a directory to look at the scene.
        if (const char* directory = std::getenv("WORKBENCH_SCREENSHOTS"))
            SaveBackBuffer(std::string(directory) + "/" + name);
    }

    std::unique_ptr<RacerSystem> racer;
    RacerView view; // the window's view flags the scene is drawn with
    Pack pack;
};

Vec2 Along(Vec2 from, Vec2 to, float fraction)
{
    return Vec2{from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction};
}
} // namespace

TEST_F(RacerScene, DrawsEdgesDashedCentreLineCarAndSensorRays)
{
    DrawScene();
    Save("racer.png");
    Renderer& renderer = TestRenderer();
    ASSERT_TRUE(renderer.ImageTexture(GameImage::Car).loaded) << "car.png is read from the working directory";

    GLfloat lineWidth = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_EQ(lineWidth, 2.0f);

    const std::vector<Vec2>& centre = racer->centreLine;
    // Edges in white, far from the car.
    EXPECT_TRUE(ColourNear(renderer, Along(racer->rightEdge[120], racer->rightEdge[121], 0.5f), {255, 255, 255}, 1));
    EXPECT_TRUE(ColourNear(renderer, Along(racer->leftEdge[150], racer->leftEdge[151], 0.5f), {255, 255, 255}, 1));
    // The centre line is dashed: odd segments grey, even ones left out.
    EXPECT_TRUE(ColourNear(renderer, Along(centre[101], centre[102], 0.5f), {128, 128, 128}, 1));
    EXPECT_FALSE(ColourNear(renderer, Along(centre[100], centre[101], 0.5f), {128, 128, 128}, 0));
    // The car covers its position; it is not the black background.
    EXPECT_FALSE(ColourNear(renderer, pack.position, {0, 0, 0}, 0));

    // The 90-degree sensors end on the edges: green up to there, red beyond when within range.
    float inputs[7];
    racer->WriteInputs(pack, inputs);
    const float c = std::cos(pack.angle);
    const float n = std::sin(pack.angle);
    const Vec2 origin{c * 2.0f + pack.position.x, n * 2.0f + pack.position.y};
    const Vec2 left{-n, c};
    EXPECT_TRUE(ColourNear(renderer, origin + left * (inputs[3] * 0.6f), {0, 255, 0}, 1));
    if (inputs[3] < 12.0f)
    {
        EXPECT_TRUE(ColourNear(renderer, origin + left * ((inputs[3] + 13.0f) * 0.5f), {255, 0, 0}, 1));
    }
}

TEST_F(RacerScene, EditorOverlayMarksAnchorsAndControlPoints)
{
    ASSERT_TRUE(racer->SetEditing(true));
    view.showDebug = false;
    DrawScene();
    Save("racer-editing.png");
    Renderer& renderer = TestRenderer();
    // Anchor 2 as a white square; the control point after it in blue with its blue handle.
    EXPECT_TRUE(ColourNear(renderer, racer->path.points[6], {255, 255, 255}, 0));
    EXPECT_TRUE(ColourNear(renderer, racer->path.points[7], {0, 0, 255}, 0));
    EXPECT_TRUE(ColourNear(renderer, Along(racer->path.points[6], racer->path.points[7], 0.7f), {0, 0, 255}, 1));
}
