/*
 * Checks the renderer against the shared test window: its start-up state, how zoom and aspect map
 * the world onto the window, sprites as tinted and rotated quads, depth between sprites and lines,
 * the line batch's flush, and turning the cursor back into a world point. Each test starts a frame
 * with BeginScene, which clears the buffers and puts the camera at the origin unrotated, then
 * draws and reads the back buffer through the fixture's pixel helpers. Those helpers map world
 * points to pixels as if the camera sat at the origin unrotated, so pixel checks come only after
 * BeginScene.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "WindowFixture.h"

namespace
{
class RendererTest : public WindowTest
{
};

using Rgb = std::array<uint8_t, 3>;
// Expected read-back colours: each tint channel times 255, rounded.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
// 0.9 times 255 is 229.5, so the green channel reads 229 or 230, which the one-step tolerance
// below accepts.
constexpr Rgb kGreen{51, 230, 51}; // the tint (0.2, 0.9, 0.2)

// Reads the pixel under world point p and drops alpha.
Rgb RgbAt(const Renderer& renderer, Vec2 p)
{
    const auto pixel = ReadWorld(renderer, p);
    return {pixel[0], pixel[1], pixel[2]};
}

// Allows one step per channel, so a tint that lands between two byte values still matches.
void ExpectColour(const Renderer& renderer, Vec2 p, Rgb expected, const char* what)
{
    const Rgb actual = RgbAt(renderer, p);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 1) << what << " at (" << p.x << ", " << p.y << ") channel " << c;
}

TEST_F(RendererTest, InitOpensTheWindowAndSetsTheCamera)
{
    Renderer& renderer = TestRenderer();
    ASSERT_NE(renderer.window, nullptr);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(renderer.window, &width, &height);
    // No window manager runs under the virtual display, so maximising leaves the size alone:
    // 1000 x 700, or the screen's free area where that is smaller.
    int x = 0;
    int y = 0;
    int freeWidth = 0;
    int freeHeight = 0;
    // The work area leaves out panels and docks, so it is the largest size a window can be given
    // here; its x and y are read but not compared.
    glfwGetMonitorWorkarea(glfwGetPrimaryMonitor(), &x, &y, &freeWidth, &freeHeight);
    EXPECT_EQ(width, std::min(1000, freeWidth));
    EXPECT_EQ(height, std::min(700, freeHeight));
    EXPECT_TRUE(renderer.whiteTexture.loaded);
    EXPECT_NE(renderer.spriteProgram, 0u);
    EXPECT_NE(renderer.lineProgram, 0u);
    EXPECT_GE(renderer.spriteColourLocation, 0);
    EXPECT_GE(renderer.spriteModelLocation, 0);
    EXPECT_GE(renderer.spriteViewProjectionLocation, 0);
    EXPECT_GE(renderer.lineViewProjectionLocation, 0);
    // A non-negative uniform location only shows that the name was found; the link status shows
    // that each program is usable as a whole.
    for (const unsigned int program : {renderer.spriteProgram, renderer.lineProgram})
    {
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "program " << program;
    }

    // OpenGL 3.3 or newer, and the shaders built at 4.60 or at the context's own version. The
    // profile asked for is core, but Mesa's version override answers with a compatibility
    // context, and the summary must say which one it is.
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Folds the version into one number: 3.3 gives 33 and 4.6 gives 46, so any 3.3-or-newer
    // context passes.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_GE(renderer.shaderVersion, 330);
    EXPECT_LE(renderer.shaderVersion, 460);
    EXPECT_EQ(renderer.shaderVersionLine, "#version " + std::to_string(renderer.shaderVersion) + " core");
    const char* profileName = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0 ? "core" : "compatibility";
    char summary[64] = {};
    // The shader version prints with two minor digits: 460 prints "4.60" and 330 prints "3.30".
    std::snprintf(summary, sizeof(summary), "OpenGL %d.%d %s, GLSL %d.%02d", major, minor, profileName,
                  renderer.shaderVersion / 100, renderer.shaderVersion % 100);
    EXPECT_EQ(renderer.versionSummary, summary);

    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    // Together with depth testing and blending, the later checks rest on these three settings.
    EXPECT_EQ(depthFunction, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(RendererTest, ZoomTenShowsTwentyUnitsHighAtTheWindowsAspect)
{
    Renderer& renderer = TestRenderer();
    BeginScene(renderer, 10.0f);
    // This and the corner values below assume the window came up at 1000 x 700.
    EXPECT_FLOAT_EQ(renderer.aspectRatio, 1000.0f / 700.0f);

    // The corners of the visible world reach the corners of clip space.
    const Mat4 viewProjection = renderer.projection * renderer.view;
    // Half height is the zoom, 10; half width is zoom times aspect, 10 * 1000 / 700 = 14.285714.
    const Vec4 topRight = viewProjection * Vec4{14.285714f, 10.0f, 0.0f, 1.0f};
    const Vec4 bottomLeft = viewProjection * Vec4{-14.285714f, -10.0f, 0.0f, 1.0f};
    EXPECT_NEAR(topRight.x, 1.0f, 1e-6f);
    EXPECT_NEAR(topRight.y, 1.0f, 1e-6f);
    EXPECT_NEAR(bottomLeft.x, -1.0f, 1e-6f);
    EXPECT_NEAR(bottomLeft.y, -1.0f, 1e-6f);

    // Small squares in two corners land in the pixels at the window's corners.
    const Vec3 white{1.0f, 1.0f, 1.0f};
    // This square spans x 13.8 to 14.2 and y 9.6 to 10.0, which maps to pixel columns 983 to 997
    // and rows 686 to 700.
    renderer.DrawSprite(nullptr, {14.0f, 9.8f}, 0.4f, 0.4f, 0.0f, white);
    renderer.DrawSprite(nullptr, {-14.0f, -9.8f}, 0.4f, 0.4f, 0.0f, white);
    struct Probe
    {
        int x, y;
        Rgb colour;
    };
    // Two probes per corner fall inside each square, one just left or right of it and one just
    // below or above it. For example, column 980 lies left of 983 and row 684 lies below 686; at
    // the other corner the square covers columns 3 to 17 and rows 0 to 14.
    const Probe probes[] = {
        {992, 695, kWhite}, {996, 699, kWhite}, {980, 695, kBlack}, {992, 684, kBlack},
        {7, 4, kWhite},     {3, 0, kWhite},     {19, 4, kBlack},    {7, 15, kBlack},
    };
    for (const Probe& probe : probes)
    {
        // Window pixels here count from the bottom left, as OpenGL reads them.
        const auto pixel = ReadPixel(probe.x, probe.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixel[c], probe.colour[c]) << "pixel (" << probe.x << ", " << probe.y << ")";
    }
}

TEST_F(RendererTest, SpritesAreTintedWhiteQuads)
{
    struct Case
    {
        Vec3 tint;
        Rgb colour;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, kWhite},
        {{0.2f, 0.9f, 0.2f}, kGreen},
        {{1.0f, 0.0f, 0.0f}, kRed},
    };
    Renderer& renderer = TestRenderer();
    for (const Case& c : cases)
    {
        BeginScene(renderer);
        // The quad spans x 1 to 5 and y -3 to -1. Inside probes sit 0.1 from two edges; outside
        // probes sit 0.2 beyond each edge.
        renderer.DrawSprite(nullptr, {3.0f, -2.0f}, 4.0f, 2.0f, 0.0f, c.tint);
        // Inside the quad everywhere, nothing just outside it.
        for (Vec2 inside : {Vec2{3.0f, -2.0f}, Vec2{1.1f, -2.9f}, Vec2{4.9f, -1.1f}})
            ExpectColour(renderer, inside, c.colour, "inside");
        for (Vec2 outside : {Vec2{0.8f, -2.0f}, Vec2{5.2f, -2.0f}, Vec2{3.0f, -0.8f}, Vec2{3.0f, -3.2f}})
            ExpectColour(renderer, outside, kBlack, "outside");
    }
}

TEST_F(RendererTest, RotationTurnsTheQuadCounterClockwise)
{
    struct Case
    {
        float degrees;
        bool acrossIsCovered; // (0.8, 0): inside a 2 x 1 quad lying flat
        bool upIsCovered;     // (0, 0.8): inside it once it stands up
    };
    // A flat 2 x 1 quad covers |x| < 1 and |y| < 0.5, and at plus or minus 90 degrees it covers
    // |x| < 0.5 and |y| < 1. A symmetric quad looks the same turned either way, so these cases
    // check the angle and not its direction.
    const Case cases[] = {{0.0f, true, false}, {90.0f, false, true}, {-90.0f, false, true}, {180.0f, true, false}};
    Renderer& renderer = TestRenderer();
    const Vec3 white{1.0f, 1.0f, 1.0f};
    for (const Case& c : cases)
    {
        BeginScene(renderer);
        renderer.DrawSprite(nullptr, {0.0f, 0.0f}, 2.0f, 1.0f, c.degrees, white);
        ExpectColour(renderer, {0.8f, 0.0f}, c.acrossIsCovered ? kWhite : kBlack, "across");
        ExpectColour(renderer, {-0.8f, 0.0f}, c.acrossIsCovered ? kWhite : kBlack, "across");
        ExpectColour(renderer, {0.0f, 0.8f}, c.upIsCovered ? kWhite : kBlack, "up");
        ExpectColour(renderer, {0.0f, -0.8f}, c.upIsCovered ? kWhite : kBlack, "up");
        // 0.3 is under the half-height 0.5 on both axes, so this point is covered at every angle.
        ExpectColour(renderer, {0.3f, 0.3f}, kWhite, "centre");
    }

    // Counter-clockwise: a quad longer on one side shows it. At 30 degrees the +x end of a long thin
    // quad rises above the axis.
    BeginScene(renderer);
    renderer.DrawSprite(nullptr, {0.0f, 0.0f}, 8.0f, 0.4f, 30.0f, white);
    // Three units along the axis at 30 degrees is (3 cos 30, 3 sin 30), or (2.598, 1.5); its
    // mirror below the axis would be covered only by a clockwise turn.
    ExpectColour(renderer, {3.0f * 0.8660254f, 3.0f * 0.5f}, kWhite, "rotated end");
    ExpectColour(renderer, {3.0f * 0.8660254f, -3.0f * 0.5f}, kBlack, "clockwise end");
}

TEST_F(RendererTest, SpritesHideLinesWhateverTheOrder)
{
    Renderer& renderer = TestRenderer();
    const Vec3 red{1.0f, 0.0f, 0.0f};
    const Vec3 green{0.2f, 0.9f, 0.2f};
    // The red line passes through the green sprite's centre both ways round, so hiding it must
    // come from depth and not from the order of the draw calls.
    for (bool linesFirst : {true, false})
    {
        BeginScene(renderer);
        if (linesFirst)
        {
            renderer.DrawLine({-6.0f, 0.0f}, {6.0f, 0.0f}, red);
            renderer.FlushLines();
        }
        renderer.DrawSprite(nullptr, {0.0f, 0.0f}, 4.0f, 4.0f, 0.0f, green);
        if (!linesFirst)
        {
            renderer.DrawLine({-6.0f, 0.0f}, {6.0f, 0.0f}, red);
            renderer.FlushLines();
        }
        const char* order = linesFirst ? "line drawn first" : "line drawn last";
        EXPECT_TRUE(ColourNear(renderer, {0.0f, 0.0f}, kGreen, 0)) << order;
        EXPECT_FALSE(ColourNear(renderer, {0.0f, 0.0f}, kRed, 2)) << order;
        // The sprite ends at x = 2, so at x = 4 the line shows.
        EXPECT_TRUE(ColourNear(renderer, {4.0f, 0.0f}, kRed, 2)) << order;
    }

    // Of two overlapping sprites the later one wins.
    BeginScene(renderer);
    renderer.DrawSprite(nullptr, {0.0f, 0.0f}, 4.0f, 4.0f, 0.0f, red);
    renderer.DrawSprite(nullptr, {1.0f, 0.0f}, 4.0f, 4.0f, 0.0f, green);
    // The two squares overlap from x = -1 to 2; (0.5, 0) lies in both and (-1.5, 0) lies in the
    // first only.
    ExpectColour(renderer, {0.5f, 0.0f}, kGreen, "later sprite");
    ExpectColour(renderer, {-1.5f, 0.0f}, kRed, "earlier sprite");
}

TEST_F(RendererTest, LineBatchIsDrawnOnceAndEmptied)
{
    Renderer& renderer = TestRenderer();
    BeginScene(renderer);
    renderer.DrawLine({-5.0f, 2.0f}, {5.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
    renderer.DrawLine({-5.0f, -2.0f}, {5.0f, -2.0f}, {0.0f, 0.0f, 1.0f});
    // Each DrawLine adds two vertices, each with a position and a colour.
    EXPECT_EQ(renderer.linePositions.size(), 4u);
    EXPECT_EQ(renderer.lineColours.size(), 4u);
    renderer.FlushLines();
    EXPECT_TRUE(renderer.linePositions.empty());
    EXPECT_TRUE(renderer.lineColours.empty());
    EXPECT_GE(renderer.linePositions.capacity(), 4u); // kept for the next frame
    EXPECT_TRUE(ColourNear(renderer, {0.0f, 2.0f}, kRed, 2));
    EXPECT_TRUE(ColourNear(renderer, {0.0f, -2.0f}, {0, 0, 255}, 2));

    GLint uploaded = 0;
    glBindBuffer(GL_ARRAY_BUFFER, renderer.linePositionBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &uploaded);
    // Four vertices of two 4-byte floats each make 32 bytes.
    EXPECT_EQ(uploaded, 4 * 8);

    // The next frame adds no line: nothing is uploaded, drawn or bound, and last frame's lines
    // do not come back.
    BeginScene(renderer);
    renderer.DrawSprite(nullptr, {8.0f, 8.0f}, 1.0f, 1.0f, 0.0f, {1.0f, 1.0f, 1.0f});
    // With the array buffer unbound first, the zero read below shows that a flush with no lines
    // binds no buffer. The program and vertex array then stay as the sprite draw left them.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    renderer.FlushLines();
    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    EXPECT_EQ(static_cast<unsigned int>(program), renderer.spriteProgram);
    EXPECT_EQ(static_cast<unsigned int>(vertexArray), renderer.quadVertexArray);
    EXPECT_EQ(arrayBuffer, 0);
    // BeginScene cleared last frame's red line, and the empty flush did not draw it again.
    EXPECT_FALSE(ColourNear(renderer, {0.0f, 2.0f}, kRed, 2));
}

TEST_F(RendererTest, CursorToWorldUndoesTheCamera)
{
    struct Case
    {
        const char* name;
        Vec2 cameraPosition;
        float cameraRotation;
        float cameraZoom;
        double cursorX, cursorY; // window pixels from the top left
        Vec2 world;
    };
    // 14.285714, the half width at zoom 10; the expected points scale with zoom and shift against
    // the camera.
    const float halfWidth = 10.0f * 1000.0f / 700.0f;
    const Case cases[] = {
        {"centre", {0.0f, 0.0f}, 0.0f, 10.0f, 500.0, 350.0, {0.0f, 0.0f}},
        {"moved camera", {3.0f, -2.0f}, 0.0f, 10.0f, 500.0, 350.0, {-3.0f, 2.0f}},
        {"upper right quarter", {0.0f, 0.0f}, 0.0f, 10.0f, 750.0, 175.0, {0.5f * halfWidth, 5.0f}},
        {"zoom 100", {0.0f, 0.0f}, 0.0f, 100.0f, 750.0, 175.0, {5.0f * halfWidth, 50.0f}},
        {"moved and zoomed", {3.0f, -2.0f}, 0.0f, 100.0f, 750.0, 175.0, {5.0f * halfWidth - 3.0f, 52.0f}},
        // The view turned by 90 degrees: what shows up and to the right lies at (y, -x).
        {"rotated", {0.0f, 0.0f}, 1.5707964f, 10.0f, 750.0, 175.0, {5.0f, -0.5f * halfWidth}},
    };
    Renderer& renderer = TestRenderer();
    for (const Case& c : cases)
    {
        BeginScene(renderer);
        renderer.cameraPosition = c.cameraPosition;
        renderer.cameraRotation = c.cameraRotation;
        renderer.cameraZoom = c.cameraZoom;
        renderer.UpdateCamera();
        glfwSetCursorPos(renderer.window, c.cursorX, c.cursorY);
        double x = 0.0;
        double y = 0.0;
        glfwGetCursorPos(renderer.window, &x, &y);
        // Every expected point assumes the cursor really sits at the set position, so the test
        // stops if the window system did not move it.
        ASSERT_EQ(x, c.cursorX) << "the cursor did not move";
        ASSERT_EQ(y, c.cursorY);
        const Vec2 world = renderer.CursorToWorld();
        // The tolerance grows with zoom because float error grows with the size of the visible
        // area: 1e-4 at zoom 1 becomes 0.01 at zoom 100.
        EXPECT_NEAR(world.x, c.world.x, 1e-4f * c.cameraZoom) << c.name;
        EXPECT_NEAR(world.y, c.world.y, 1e-4f * c.cameraZoom) << c.name;
    }

    // The world point under the cursor is the one drawn there.
    BeginScene(renderer);
    glfwSetCursorPos(renderer.window, 300.0, 500.0);
    const Vec2 world = renderer.CursorToWorld();
    renderer.DrawSprite(nullptr, world, 0.2f, 0.2f, 0.0f, {1.0f, 1.0f, 1.0f});
    // Cursor rows count down from the top and pixel rows count up from the bottom, so cursor row
    // 500 is pixel row 700 - 1 - 500 = 199. The 0.2-unit square is about 7 pixels wide, so that
    // pixel falls inside it.
    const auto pixel = ReadPixel(300, 700 - 1 - 500);
    EXPECT_EQ(pixel[0], 255);
}
} // namespace
