/*
 * Gives the window tests one shared Renderer and helpers for drawing and reading back pixels. The
 * first suite's SetUpTestSuite creates and initialises the renderer; later suites reuse it. A
 * global test environment shuts it down and deletes it when the program ends. BeginScene resets
 * the viewport, buffers and camera for a frame. ReadPixel, WorldToPixel, ReadWorld and ColourNear
 * read the back buffer at world or window points, and WorldToPixel assumes the camera BeginScene
 * sets: at the origin and unrotated.
 */
#include "WindowFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace
{
// The OpenGL driver is unloaded when GLFW terminates, and the leak checker then cannot name the
// library of the driver's own leftovers; pinned, they stay attributable (tests/lsan.supp).
int PinDriverLibrary(dl_phdr_info* info, size_t, void*)
{
    // dlpi_name can be null, which is treated as an empty name.
    const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (path.find("/dri/") != std::string::npos || path.find("libGLX_mesa") != std::string::npos ||
        path.find("libgallium") != std::string::npos)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Returning zero lets the walk go on over every loaded object.
    return 0;
}

Renderer* sharedRenderer = nullptr;

// Closes the shared window when the test program ends.
class WindowEnvironment : public testing::Environment
{
public:
    // Holds a reference to the pointer, not its value: the environment is made at static start-up,
    // while the pointer is still null, and sees the renderer made later.
    explicit WindowEnvironment(Renderer*& renderer) : renderer(renderer) {}

    void TearDown() override
    {
        // No window test ran, or Init failed and the renderer was deleted.
        if (renderer == nullptr)
            return;
        renderer->Shutdown();
        EXPECT_EQ(renderer->window, nullptr);
        renderer->Shutdown(); // a second call must do nothing
        delete renderer;
        renderer = nullptr;
    }

private:
    Renderer*& renderer;
};

// Registered during static start-up; the test framework takes ownership of the environment.
testing::Environment* const kWindowEnvironment =
    testing::AddGlobalTestEnvironment(new WindowEnvironment(sharedRenderer));
} // namespace

void WindowTest::SetUpTestSuite()
{
    if (sharedRenderer != nullptr)
        return;
    sharedRenderer = new Renderer();
    try
    {
        sharedRenderer->Init();
    }
    catch (...)
    {
        // The next suite tries again and fails the same way: every window test reports it.
        delete sharedRenderer;
        sharedRenderer = nullptr;
        throw;
    }
    // Runs after Init, once the driver libraries are loaded.
    dl_iterate_phdr(PinDriverLibrary, nullptr);
}

Renderer& WindowTest::TestRenderer()
{
    // Valid only after SetUpTestSuite has succeeded.
    return *sharedRenderer;
}

void BeginScene(Renderer& renderer, float zoom)
{
    int width = 0;
    int height = 0;
    // The viewport follows the window's current size, so every frame fills the window.
    glfwGetWindowSize(renderer.window, &width, &height);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.cameraPosition = {0.0f, 0.0f};
    renderer.cameraRotation = 0.0f;
    renderer.cameraZoom = zoom;
    renderer.UpdateCamera();
}

std::array<uint8_t, 4> ReadPixel(int x, int y)
{
    std::array<uint8_t, 4> pixel{};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

std::array<int, 2> WorldToPixel(const Renderer& renderer, Vec2 p)
{
    int width = 0;
    int height = 0;
    glfwGetWindowSize(renderer.window, &width, &height);
    // At zoom 10 in a 1000 x 700 window, world (0, 0) maps to pixel (500, 350). The cast truncates
    // toward zero.
    const float halfWidth = renderer.cameraZoom * renderer.aspectRatio;
    const float x = (p.x / halfWidth + 1.0f) * 0.5f * static_cast<float>(width);
    const float y = (p.y / renderer.cameraZoom + 1.0f) * 0.5f * static_cast<float>(height);
    return {static_cast<int>(x), static_cast<int>(y)};
}

std::array<uint8_t, 4> ReadWorld(const Renderer& renderer, Vec2 p)
{
    const auto pixel = WorldToPixel(renderer, p);
    return ReadPixel(pixel[0], pixel[1]);
}

bool ColourNear(const Renderer& renderer, Vec2 p, std::array<uint8_t, 3> colour, int radius)
{
    const auto centre = WorldToPixel(renderer, p);
    // Searches a (2r + 1)-pixel square and succeeds on the first pixel within 2 of the colour on
    // each channel: radius 0 reads one pixel and radius 1 reads nine.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto pixel = ReadPixel(centre[0] + dx, centre[1] + dy);
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(pixel[c] - colour[c]) <= 2;
            if (same)
                return true;
        }
    return false;
}

void SaveBackBuffer(const std::string& path)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Rows are read bottom first, but PNG stores them top first. The flip is a global stb setting,
    // so it is turned off again for other writers such as TextureTest's images.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
    stbi_flip_vertically_on_write(0);
}

std::string TempDirectory()
{
    namespace fs = std::filesystem;
    // The process id and the call counter together give each call, and each test process running
    // at once, its own folder.
    static int counter = 0;
    const fs::path path = fs::temp_directory_path() /
                          ("render_tests_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path);
    return path.string();
}
