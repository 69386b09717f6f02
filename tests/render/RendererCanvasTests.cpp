// The renderer's side of the games' drawing contract: images by handle, loaded once; sprites,
// lines, line width and camera through the canvas.

#include <filesystem>

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "render/RendererCanvas.h"
#include "WindowFixture.h"

namespace
{
class RendererCanvasTest : public WindowTest
{
};
} // namespace

TEST_F(RendererCanvasTest, ImagesLoadOnceByHandle)
{
    Renderer& renderer = TestRenderer();
    EXPECT_EQ(&renderer.ImageTexture(GameImage::White), &renderer.whiteTexture);
    struct Case
    {
        GameImage image;
        const char* path;
    };
    const Case cases[] = {
        {GameImage::Bird, "bird.png"},
        {GameImage::Car, "car.png"},
        {GameImage::Minecart, "minecart.png"},
    };
    for (const Case& c : cases)
    {
        const Texture& texture = renderer.ImageTexture(c.image);
        ASSERT_TRUE(texture.loaded) << c.path << " is read from the program's folder";
        EXPECT_EQ(texture.filePath, ImagePath(c.path));
        EXPECT_NE(texture.id, renderer.whiteTexture.id) << c.path;
        EXPECT_EQ(&renderer.ImageTexture(c.image), &texture) << c.path;
        EXPECT_EQ(renderer.ImageTexture(c.image).id, texture.id) << c.path << ": not loaded again";
    }
    // The car keeps its transparent surroundings whatever the file holds.
    EXPECT_EQ(renderer.ImageTexture(GameImage::Car).format, static_cast<unsigned int>(GL_RGBA));
}

// Images are looked for beside the running program (the workbench's bin/ folder holds them, so
// it finds them from any folder), then in the working folder.
TEST_F(RendererCanvasTest, ImagesAreLookedForBesideTheProgramThenInTheWorkingFolder)
{
    const std::filesystem::path programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
    for (const char* name : {"car.png", "no-such-image.png"})
    {
        const std::filesystem::path path = ImagePath(name);
        if (std::filesystem::exists(programFolder / name))
            EXPECT_EQ(path, programFolder / name);
        else
            EXPECT_EQ(path, std::filesystem::path(name));
    }
}

TEST_F(RendererCanvasTest, CanvasDrawsAndMovesTheRenderersCamera)
{
    Renderer& renderer = TestRenderer();
    BeginScene(renderer, 10.0f);
    const GameCanvas canvas = CanvasFor(renderer);

    canvas.DrawSprite(GameImage::White, Vec2{2.0f, 1.0f}, 2.0f, 2.0f, 0.0f, Vec3{1.0f, 0.0f, 0.0f}, canvas.context);
    EXPECT_TRUE(ColourNear(renderer, Vec2{2.0f, 1.0f}, {255, 0, 0}, 0));

    const size_t batched = renderer.linePositions.size();
    canvas.DrawLine(Vec2{-5.0f, -3.0f}, Vec2{5.0f, -3.0f}, Vec3{0.0f, 1.0f, 0.0f}, canvas.context);
    EXPECT_EQ(renderer.linePositions.size(), batched + 2);
    canvas.SetLineWidth(3.0f, canvas.context);
    renderer.FlushLines();
    EXPECT_TRUE(ColourNear(renderer, Vec2{0.0f, -3.0f}, {0, 255, 0}, 1));
    GLfloat lineWidth = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_EQ(lineWidth, 3.0f);

    GameCamera camera = canvas.GetCamera(canvas.context);
    EXPECT_EQ(camera.zoom, 10.0f);
    EXPECT_EQ(camera.rotation, 0.0f);
    camera.position = Vec2{-4.0f, 2.5f};
    camera.rotation = 0.25f;
    camera.zoom = 30.0f;
    canvas.SetCamera(camera, canvas.context);
    EXPECT_EQ(renderer.cameraPosition.x, -4.0f);
    EXPECT_EQ(renderer.cameraPosition.y, 2.5f);
    EXPECT_EQ(renderer.cameraRotation, 0.25f);
    EXPECT_EQ(renderer.cameraZoom, 30.0f);
    BeginScene(renderer, 10.0f); // the next tests start from the plain camera
    glLineWidth(1.0f);
}
