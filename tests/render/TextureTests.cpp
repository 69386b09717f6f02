#include <filesystem>
#include <fstream>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "render/Texture.h"
#include "WindowFixture.h"

namespace
{
constexpr unsigned int kFileChannels = 6409; // asks for the file's own channel count

// Image files written for the test, removed afterwards.
class TextureTest : public WindowTest
{
protected:
    void SetUp() override { directory = TempDirectory(); }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // A width x height image whose every byte differs from its neighbours; rows top first.
    std::string WriteImage(const std::string& name, int width, int height, int channels)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(17 + i * 7);
        const std::string path = directory + "/" + name;
        EXPECT_NE(stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels), 0);
        return path;
    }

    std::string directory;
};

GLint BoundTexture()
{
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    return texture;
}

TEST_F(TextureTest, ChannelCountPicksFormatAndAlignment)
{
    struct Case
    {
        int fileChannels;
        unsigned int requested;
        unsigned int format;
        int alignment;
    };
    const Case cases[] = {
        {1, kFileChannels, GL_RED, 1}, // grey-scale keeps its one channel
        {1, GL_RGBA, GL_RGBA, 4},      // or is expanded on request
        {2, kFileChannels, GL_RG, 2},
        {3, kFileChannels, GL_RGB, 1},
        {4, kFileChannels, GL_RGBA, 4},
        {4, GL_RED, GL_RED, 1},
        {4, GL_RG, GL_RG, 2},
        {1, GL_RGB, GL_RGB, 1},
    };
    for (const Case& c : cases)
    {
        const std::string path = WriteImage("image" + std::to_string(c.fileChannels) + ".png", 6, 4, c.fileChannels);
        Texture texture;
        ASSERT_TRUE(texture.Load(path, c.requested));
        const std::string what = std::to_string(c.fileChannels) + " channels, request " + std::to_string(c.requested);
        EXPECT_TRUE(texture.loaded) << what;
        EXPECT_NE(texture.id, 0u) << what;
        EXPECT_EQ(texture.filePath, path) << what;
        EXPECT_EQ(texture.width, 6) << what;
        EXPECT_EQ(texture.height, 4) << what;
        EXPECT_EQ(texture.format, c.format) << what;

        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << what;
        // Left bound, with level 0 stored in the upload format and mipmaps generated.
        EXPECT_EQ(BoundTexture(), static_cast<GLint>(texture.id)) << what;
        GLint internalFormat = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        EXPECT_EQ(static_cast<unsigned int>(internalFormat), c.format) << what;
        GLint smallestWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &smallestWidth);
        EXPECT_EQ(smallestWidth, 1) << what;
    }
}

TEST_F(TextureTest, OddWidthRgbUploadsEveryRowFlipped)
{
    constexpr int kWidth = 5; // 15 bytes a row: not a multiple of 4
    constexpr int kHeight = 3;
    const std::string path = WriteImage("odd.png", kWidth, kHeight, 3);
    Texture texture;
    ASSERT_TRUE(texture.Load(path, kFileChannels));
    ASSERT_EQ(texture.format, static_cast<unsigned int>(GL_RGB));

    std::vector<uint8_t> stored(kWidth * kHeight * 3);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, stored.data());
    // The texture's first row is the picture's bottom row.
    for (int row = 0; row < kHeight; ++row)
        for (int i = 0; i < kWidth * 3; ++i)
        {
            const size_t fileIndex = static_cast<size_t>(kHeight - 1 - row) * kWidth * 3 + i;
            ASSERT_EQ(stored[row * kWidth * 3 + i], static_cast<uint8_t>(17 + fileIndex * 7))
                << "row " << row << " byte " << i;
        }
}

TEST_F(TextureTest, LoadingAgainReplacesTheTexture)
{
    const std::string first = WriteImage("first.png", 4, 4, 4);
    const std::string second = WriteImage("second.png", 8, 2, 1);
    Texture texture;
    ASSERT_TRUE(texture.Load(first, kFileChannels));
    const unsigned int firstId = texture.id;
    ASSERT_TRUE(texture.Load(second, kFileChannels));
    // Either the name was freed and handed out again, or it no longer names a texture.
    EXPECT_TRUE(texture.id == firstId || !glIsTexture(firstId));
    EXPECT_TRUE(glIsTexture(texture.id));
    EXPECT_EQ(texture.filePath, second);
    EXPECT_EQ(texture.width, 8);
    EXPECT_EQ(texture.height, 2);
    EXPECT_EQ(texture.format, static_cast<unsigned int>(GL_RED));
}

TEST_F(TextureTest, FailedLoadsAreSilentAndLeaveNothingLoaded)
{
    const std::string good = WriteImage("good.png", 4, 4, 4);
    const std::string garbage = directory + "/garbage.png";
    std::ofstream(garbage) << "this is not an image";
    const std::string missing = directory + "/missing.png";

    for (const std::string& bad : {missing, garbage})
    {
        Texture texture;
        ASSERT_TRUE(texture.Load(good, kFileChannels));
        const unsigned int goodId = texture.id;
        EXPECT_FALSE(texture.Load(bad, kFileChannels)) << bad;
        EXPECT_FALSE(texture.loaded) << bad;
        EXPECT_EQ(texture.id, 0u) << bad;
        EXPECT_EQ(texture.filePath, bad); // the path is kept even though loading failed
        EXPECT_FALSE(glIsTexture(goodId)) << "the earlier texture was released";
    }
}

TEST_F(TextureTest, FreeForgetsTheImage)
{
    const std::string path = WriteImage("free.png", 4, 4, 3);
    Texture texture;
    ASSERT_TRUE(texture.Load(path, kFileChannels));
    const unsigned int id = texture.id;
    texture.Free();
    EXPECT_FALSE(texture.loaded);
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
    EXPECT_TRUE(texture.filePath.empty());
    EXPECT_FALSE(glIsTexture(id));
    texture.Free(); // nothing left to release
    EXPECT_FALSE(texture.loaded);
}

TEST_F(TextureTest, WithoutACurrentContextLoadingFailsSilently)
{
    const std::string path = WriteImage("nocontext.png", 4, 4, 4);
    Renderer& renderer = TestRenderer();
    Texture loadedBefore;
    ASSERT_TRUE(loadedBefore.Load(path, kFileChannels));
    const unsigned int id = loadedBefore.id;

    glfwMakeContextCurrent(nullptr);
    Texture texture;
    const bool result = texture.Load(path, kFileChannels);
    loadedBefore.Free(); // forgets the image without touching OpenGL
    glfwMakeContextCurrent(renderer.window);

    EXPECT_FALSE(result);
    EXPECT_FALSE(texture.loaded);
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(texture.filePath, path);
    EXPECT_FALSE(loadedBefore.loaded);
    glDeleteTextures(1, &id); // what Free could not release without the context
}

TEST_F(TextureTest, SpritesSampleTheirTexture)
{
    // A 2 x 1 image: red on the left, transparent on the right. The probes sit at the texel
    // centres (u = 0.25 and 0.75), where linear filtering reads one texel only.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 0};
    const std::string path = directory + "/halves.png";
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 1, 4, pixels, 8), 0);
    Texture texture;
    ASSERT_TRUE(texture.Load(path, kFileChannels));

    Renderer& renderer = TestRenderer();
    BeginScene(renderer);
    // A line under the transparent half stays hidden: transparent texels still write depth.
    renderer.DrawLine({-6.0f, 0.0f}, {6.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    renderer.DrawSprite(&texture, {0.0f, 0.0f}, 8.0f, 4.0f, 0.0f, {1.0f, 1.0f, 1.0f});
    renderer.FlushLines();
    EXPECT_TRUE(ColourNear(renderer, {-2.0f, 1.5f}, {255, 0, 0}, 0));
    EXPECT_TRUE(ColourNear(renderer, {2.0f, 1.5f}, {0, 0, 0}, 0));
    EXPECT_FALSE(ColourNear(renderer, {2.0f, 0.0f}, {0, 255, 0}, 2));
    EXPECT_TRUE(ColourNear(renderer, {5.0f, 0.0f}, {0, 255, 0}, 2));
}
} // namespace
