// The cairo canvas draws what the window draws: the same pack of each game drawn both ways,
// compared pixel by pixel.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "canvas/CairoCanvas.h"
#include "render/RendererCanvas.h"
#include "session/GameTable.h"
#include "WindowFixture.h"

namespace
{
// The tolerance: edges are smoothed differently (OpenGL's four samples against cairo's exact
// coverage, and sprites filtered by mipmaps against cairo's bilinear), so single pixels along
// edges may differ a lot; a shifted, missing, mis-coloured or mis-scaled shape moves the mean
// and the count of far-off pixels well past these.
constexpr double kMeanDifference = 3.0; // mean absolute difference per channel, of 255
constexpr double kFarOffShare = 0.01;   // share of pixels with a channel more than kFarOff away
constexpr int kFarOff = 64;

struct Difference
{
    double mean = 0.0;
    double farOffShare = 0.0;
};

// window: RGBA rows bottom first (glReadPixels); canvas: B, G, R, A rows top first.
Difference Compare(const std::vector<uint8_t>& window, const unsigned char* canvas, int stride, int width, int height)
{
    uint64_t total = 0;
    uint64_t farOff = 0;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* windowRow = &window[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4];
        const unsigned char* canvasRow = canvas + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x)
        {
            bool far = false;
            for (int c = 0; c < 3; ++c)
            {
                const int difference = std::abs(windowRow[x * 4 + c] - canvasRow[x * 4 + 2 - c]);
                total += static_cast<uint64_t>(difference);
                far = far || difference > kFarOff;
            }
            farOff += far ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(width) * height;
    return {static_cast<double>(total) / (pixels * 3.0), static_cast<double>(farOff) / pixels};
}

class CanvasMatchTest : public WindowTest
{
};
} // namespace

TEST_F(CanvasMatchTest, EveryGameLooksTheSameOnTheCanvasAsInTheWindow)
{
    Renderer& renderer = TestRenderer();
    int width = 0;
    int height = 0;
    glfwGetWindowSize(renderer.window, &width, &height);
    ASSERT_GT(width, 0);
    ASSERT_LE(width, kMaxCanvasSide);
    ASSERT_LE(height, kMaxCanvasSide);
    ASSERT_EQ(GameTable().size(), 4u);
    for (const GameEntry& entry : GameTable())
    {
        SCOPED_TRACE(entry.comboText);
        const std::unique_ptr<GameSystem> game = entry.create();
        MinStdRandom random;
        random.state = 12345;
        game->ResetStartState(random);
        const std::unique_ptr<GameSystem::DataPack> pack(game->CreatePack());
        game->CopyPack(*pack, game->GetStartPack());
        // Some steps in, under the manual controls pushed to one side: the scene has moved.
        std::vector<float> outputs(static_cast<size_t>(game->GetOutputCount()), 0.75f);
        float fitness = 0.0f;
        bool running = true;
        for (int step = 0; step < 40 && running; ++step)
            game->Step(*pack, outputs.data(), fitness, running);

        // The window's zoom for a game; the camera the same on both.
        constexpr float kZoom = 100.0f;
        BeginScene(renderer, kZoom);
        game->Draw(*pack, CanvasFor(renderer));
        renderer.FlushLines();
        std::vector<uint8_t> window(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.data());

        CairoCanvas canvas(width, height);
        canvas.camera.zoom = kZoom;
        // The line width is the window's, which persists between frames, until a game sets it.
        GLfloat lineWidth = 1.0f;
        glGetFloatv(GL_LINE_WIDTH, &lineWidth);
        canvas.lineWidth = lineWidth;
        canvas.BeginFrame();
        game->Draw(*pack, canvas.Canvas());
        canvas.EndFrame();

        const Difference difference = Compare(window, canvas.Pixels(), canvas.Stride(), width, height);
        EXPECT_LE(difference.mean, kMeanDifference);
        EXPECT_LE(difference.farOffShare, kFarOffShare);
        if (const char* directory = std::getenv("WORKBENCH_SCREENSHOTS"))
        {
            SaveBackBuffer(std::string(directory) + "/window-" + entry.comboText + ".png");
            canvas.WritePng(std::string(directory) + "/canvas-" + entry.comboText + ".png");
        }
        // A blank canvas would pass against a blank window: each scene draws something.
        uint64_t lit = 0;
        for (size_t i = 0; i < window.size(); i += 4)
            lit += window[i] + window[i + 1] + window[i + 2] > 0 ? 1 : 0;
        EXPECT_GT(lit, static_cast<uint64_t>(width) * height / 200);
    }
}

// A camera set while drawing is the next frame's, as in the window; the picture follows it.
TEST(CairoCanvasTest, CameraSetDuringAFrameIsTheNextFramesAndMovesThePicture)
{
    CairoCanvas canvas(200, 100);
    const GameCanvas contract = canvas.Canvas();
    const auto redAt = [&](int x, int y) {
        const unsigned char* pixel = canvas.Pixels() + static_cast<size_t>(y) * canvas.Stride() + x * 4;
        return pixel[2] > 200 && pixel[1] < 50 && pixel[0] < 50;
    };
    canvas.BeginFrame();
    contract.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, 2.0f, 2.0f, 0.0f, Vec3{1.0f, 0.0f, 0.0f}, contract.context);
    GameCamera moved = contract.GetCamera(contract.context);
    moved.position = Vec2{-5.0f, 0.0f}; // the world moves left by half the visible height
    contract.SetCamera(moved, contract.context);
    canvas.EndFrame();
    EXPECT_TRUE(redAt(100, 50)) << "drawn under the frame's own camera";

    canvas.BeginFrame();
    contract.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, 2.0f, 2.0f, 0.0f, Vec3{1.0f, 0.0f, 0.0f}, contract.context);
    canvas.EndFrame();
    EXPECT_FALSE(redAt(100, 50));
    EXPECT_TRUE(redAt(75, 50)) << "5 world units at 5 pixels each to the left";
}

TEST(CairoCanvasTest, SpritesCoverLinesWhateverTheOrderAndSizesOutsideTheRangeAreRefused)
{
    CairoCanvas canvas(100, 100);
    const GameCanvas contract = canvas.Canvas();
    contract.SetLineWidth(3.0f, contract.context);
    canvas.BeginFrame();
    contract.DrawSprite(GameImage::White, Vec2{0.0f, 0.0f}, 4.0f, 4.0f, 0.0f, Vec3{0.0f, 0.0f, 1.0f}, contract.context);
    contract.DrawLine(Vec2{-10.0f, 0.0f}, Vec2{10.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, contract.context);
    canvas.EndFrame();
    const auto pixel = [&](int x, int y) { return canvas.Pixels() + static_cast<size_t>(y) * canvas.Stride() + x * 4; };
    EXPECT_EQ(pixel(50, 50)[0], 255) << "blue sprite over the later line";
    EXPECT_EQ(pixel(50, 50)[1], 0);
    EXPECT_EQ(pixel(5, 50)[1], 255) << "the line outside the sprite";
    EXPECT_EQ(pixel(5, 40)[1], 0) << "3 pixels wide, not more";

    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{4097, 10}, std::pair{10, -1}})
        EXPECT_THROW(CairoCanvas(w, h), std::invalid_argument) << w << "x" << h;
}
