#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "WindowFixture.h"

namespace
{
namespace fs = std::filesystem;

// Every suite of this program that draws and reads back pixels; not this one, which would start
// itself again.
constexpr const char* kDrawingTests = "RendererTest.*:RendererCanvasTest.*:TextureTest.*:CanvasMatchTest.*:"
                                      "BalancerScene*:FlappySnakeScene*:RacerScene*-DriverDefaults.*";

// The scenes must draw on what a driver offers by itself. Mesa's software driver (virtual
// machines, remote desktops, CI) offers OpenGL 4.5 and GLSL 4.50 unless the two version
// overrides say otherwise, and the shaders are written for 4.60. So the drawing tests run again
// in a child on a virtual display of its own (the software driver, and no window of this program
// loses its focus) without those overrides: they must pass, and no shader error may be printed.
TEST(DriverDefaults, ScenesDrawWithoutVersionOverrides)
{
#ifndef WORKBENCH_XVFB_RUN
    GTEST_SKIP() << "xvfb-run is not installed";
#else
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path directory = TempDirectory();
    const fs::path output = directory / "child.txt";
    const std::string command = std::string("env -u MESA_GL_VERSION_OVERRIDE -u MESA_GLSL_VERSION_OVERRIDE ") +
                                WORKBENCH_XVFB_RUN +
                                " --auto-servernum '--server-args=-screen 0 1280x1024x24 -nolisten tcp' '" +
                                self.string() + "' '--gtest_filter=" + kDrawingTests + "' > '" + output.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream file(output);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    fs::remove_all(directory);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal:\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    for (const char* shaderError : {"Failed to recompile", "Failed to link shader program"})
        EXPECT_EQ(text.find(shaderError), std::string::npos) << "a shader error:\n" << text;
    // A filter that matched nothing would pass as well.
    EXPECT_EQ(text.find("[==========] 0 tests"), std::string::npos) << text;
    EXPECT_NE(text.find("[  PASSED  ]"), std::string::npos) << text;
#endif
}
} // namespace
