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

#ifdef WORKBENCH_XVFB_RUN
struct ChildRun
{
    int status = 0;
    std::string output; // what the child printed, both streams
};

// This program again, running the tests of filter, on a virtual display of its own of the given
// screen size (the software driver, and no window of this program loses its focus), without
// Mesa's version overrides.
ChildRun RunTestsInChild(const char* filter, const char* screen)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path directory = TempDirectory();
    const fs::path output = directory / "child.txt";
    const std::string command = std::string("env -u MESA_GL_VERSION_OVERRIDE -u MESA_GLSL_VERSION_OVERRIDE ") +
                                WORKBENCH_XVFB_RUN + " --auto-servernum '--server-args=-screen 0 " + screen +
                                " -nolisten tcp' '" + self.string() + "' '--gtest_filter=" + filter + "' > '" +
                                output.string() + "' 2>&1";
    ChildRun run;
    run.status = std::system(command.c_str());
    std::ifstream file(output);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    file.close();
    fs::remove_all(directory);
    return run;
}

void ExpectPassed(const ChildRun& run)
{
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal:\n" << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    // A filter that matched nothing would pass as well.
    EXPECT_EQ(run.output.find("[==========] 0 tests"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
}
#endif

// The scenes must draw on what a driver offers by itself. Mesa's software driver (virtual
// machines, remote desktops, CI) offers OpenGL 4.5 and GLSL 4.50 unless the two version
// overrides say otherwise, and the shaders are written for 4.60. So the drawing tests run again
// in a child without those overrides: they must pass, and no shader error may be printed.
TEST(DriverDefaults, ScenesDrawWithoutVersionOverrides)
{
#ifndef WORKBENCH_XVFB_RUN
    GTEST_SKIP() << "xvfb-run is not installed";
#else
    const ChildRun run = RunTestsInChild(kDrawingTests, "1280x1024x24");
    ExpectPassed(run);
    for (const char* shaderError : {"Failed to recompile", "Failed to link shader program"})
        EXPECT_EQ(run.output.find(shaderError), std::string::npos) << "a shader error:\n" << run.output;
#endif
}

// On a screen smaller than the window's 1000 x 700, and with no window manager to maximise it,
// the window takes the screen's size instead of keeping part of itself off it.
TEST(DriverDefaults, TheWindowFitsASmallScreen)
{
#ifndef WORKBENCH_XVFB_RUN
    GTEST_SKIP() << "xvfb-run is not installed";
#else
    ExpectPassed(RunTestsInChild("RendererTest.InitOpensTheWindowAndSetsTheCamera", "800x600x24"));
#endif
}
} // namespace
