// The real workbench program in the virtual display, used with a real mouse and keyboard
// (xdotool) and checked from screenshots (ImageMagick's import). A prepared "imgui.ini" in the
// program's working folder pins the three windows where the clicks below expect them:
//
//     Configure (0, 0) 330 x 430     the scene shows     Data (660, 0) 340 x 420
//                                    in between          Test (660, 425) 340 x 250
//
// The screenshots are kept in <build>/end-to-end/ for a person to look at.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;

    const char* const kLayout =
        "[Window][Configure]\nPos=0,0\nSize=330,430\nCollapsed=0\n\n"
        "[Window][Data]\nPos=660,0\nSize=340,420\nCollapsed=0\n\n"
        "[Window][Test]\nPos=660,425\nSize=340,250\nCollapsed=0\n\n";

    // Where the widgets are drawn with that layout, window pixels.
    struct Point
    {
        int x, y;
    };
    constexpr Point kGameCombo{100, 36};
    constexpr Point kPoleBalancerItem{60, 77};   // second entry of the open "Game" list
    constexpr Point kPopulation{100, 140};
    constexpr Point kRestartAndReconfigure{92, 193};
    constexpr Point kConstruct{43, 193};
    constexpr Point kRunGeneration{720, 36};
    constexpr Point kRunGenerations{838, 36};      // also "Running..."
    constexpr Point kBest{743, 478};
    constexpr Point kStart{689, 522};
    constexpr Point kPlay{780, 565};
    constexpr Point kFastest{940, 565};

    struct Rect
    {
        int x0, y0, x1, y1;
    };
    constexpr Rect kPlotArea{668, 95, 992, 395};  // the "Generation Fitness" plot in "Data"
    constexpr Rect kConfigureWindow{0, 0, 330, 430};
    constexpr Rect kDataWindow{660, 0, 1000, 420};
    constexpr Rect kScene{335, 150, 655, 560};    // between the windows
    constexpr Rect kTestWindow{660, 425, 1000, 675};

    // An RGB screenshot of the program's window.
    struct Shot
    {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> rgb;

        const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }

        // Pixels in rect within tolerance of the colour r, g, b.
        int CountNear(const Rect& rect, int r, int g, int b, int tolerance = 14) const
        {
            int count = 0;
            if (rgb.empty())
                return 0;
            for (int y = rect.y0; y < rect.y1 && y < height; ++y)
                for (int x = rect.x0; x < rect.x1 && x < width; ++x)
                {
                    const unsigned char* p = At(x, y);
                    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
                        ++count;
                }
            return count;
        }

        bool SameIn(const Shot& other, const Rect& rect) const
        {
            if (rgb.empty() || other.rgb.empty() || width != other.width || height != other.height)
                return false;
            for (int y = rect.y0; y < rect.y1 && y < height; ++y)
                for (int x = rect.x0; x < rect.x1 && x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (At(x, y)[c] != other.At(x, y)[c])
                            return false;
            return true;
        }
    };

    bool ReadPpm(const fs::path& path, Shot& shot)
    {
        std::ifstream file(path, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        file >> magic >> shot.width >> shot.height >> maxValue;
        file.get();
        if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0)
        {
            shot = Shot{};
            return false;
        }
        shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
        file.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
        if (!file)
        {
            shot = Shot{};
            return false;
        }
        return true;
    }

    int Shell(const std::string& command)
    {
        return std::system(command.c_str());
    }

    bool HaveTool(const char* name)
    {
        return Shell(std::string("command -v ") + name + " > /dev/null 2>&1") == 0;
    }

    class WorkbenchEndToEnd : public ::testing::Test
    {
    protected:
        fs::path folder;
        pid_t pid = -1;
        std::string windowId;
        int shots = 0;

        void SetUp() override
        {
            if (std::getenv("DISPLAY") == nullptr)
                GTEST_SKIP() << "needs a display";
            if (!HaveTool("xdotool") || !HaveTool("import"))
                GTEST_SKIP() << "needs xdotool and ImageMagick's import";
            const fs::path program = fs::path(WORKBENCH_BINARY_DIR) / "bin" / "workbench";
            ASSERT_TRUE(fs::exists(program)) << program << " is not built";

            // A working folder of its own: the images and the prepared layout.
            folder = fs::path(WORKBENCH_BINARY_DIR) / "end-to-end";
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const char* image : {"white.png", "bird.png", "minecart.png", "car.png"})
                fs::copy_file(fs::path(WORKBENCH_BINARY_DIR) / "bin" / image, folder / image);
            std::ofstream(folder / "imgui.ini") << kLayout;

            pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
            {
                // Goes with the test, however the test ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (chdir(folder.c_str()) != 0)
                    _exit(127);
                execl(program.c_str(), "workbench", static_cast<char*>(nullptr));
                _exit(127);
            }

            // The window appears when the renderer starts; the windows once the evolver is built.
            const fs::path idFile = folder / "window-id";
            Shell("timeout 60 xdotool search --sync --pid " + std::to_string(pid) + " --name 'hello there' > " +
                idFile.string() + " 2>/dev/null");
            std::ifstream(idFile) >> windowId;
            ASSERT_FALSE(windowId.empty()) << "the workbench window did not appear";
            ASSERT_TRUE(WaitFor([](const Shot& shot) {
                // The blue of the "Run Generation" button.
                return shot.CountNear(Rect{kRunGeneration.x - 30, kRunGeneration.y - 6, kRunGeneration.x + 30,
                                           kRunGeneration.y + 6},
                                      41, 74, 122, 30) > 50;
            })) << "the tool windows did not appear";
        }

        void TearDown() override
        {
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                int status = 0;
                waitpid(pid, &status, 0);
            }
        }

        bool StillRunning() const
        {
            int status = 0;
            return waitpid(pid, &status, WNOHANG) == 0;
        }

        // Moves the pointer over the window's point and clicks; returns once the tool windows
        // show the click's effect.
        void Click(Point at, const char* modifier = nullptr)
        {
            ASSERT_EQ(Shell("xdotool mousemove --sync --window " + windowId + " " + std::to_string(at.x) + " " +
                            std::to_string(at.y)),
                      0);
            // The hover highlight is drawn first, so that it is not taken for the click's effect.
            Shot before;
            ASSERT_TRUE(WaitForSteady(Rect{at.x - 60, at.y - 12, at.x + 60, at.y + 12}, before))
                << "the window does not settle under the pointer at " << at.x << ", " << at.y;
            std::string command = "xdotool";
            if (modifier != nullptr)
                command += std::string(" keydown ") + modifier;
            command += " click 1";
            if (modifier != nullptr)
                command += std::string(" keyup ") + modifier;
            ASSERT_EQ(Shell(command), 0);
            EXPECT_TRUE(WaitForChange(before)) << "a click at " << at.x << ", " << at.y << " changed nothing";
        }

        // Types text and Return; returns once the tool windows show it.
        void Type(const char* text)
        {
            Shot before;
            ASSERT_TRUE(TryCapture("before-typing", before));
            ASSERT_EQ(Shell(std::string("xdotool type --delay 80 '") + text + "' key Return"), 0);
            EXPECT_TRUE(WaitForChange(before)) << "typing " << text << " changed nothing";
        }

        // Moves the pointer off every widget, so that no hover highlight stays in the screenshots.
        void MovePointerAway()
        {
            ASSERT_EQ(Shell("xdotool mousemove --sync --window " + windowId + " " + std::to_string(kTestWindow.x0 + 10) +
                            " " + std::to_string(kTestWindow.y1 + 20)),
                      0);
        }

        // A screenshot of the program's window into the working folder, with a PNG beside it for
        // a person to look at. False when the window cannot be read (not mapped yet).
        bool TryCapture(const std::string& name, Shot& shot)
        {
            const fs::path path = folder / (name + ".ppm");
            if (Shell("timeout 30 import -depth 8 -window " + windowId + " " + path.string() + " 2>/dev/null") != 0)
                return false;
            if (!ReadPpm(path, shot))
                return false;
            Shell("convert " + path.string() + " " + fs::path(path).replace_extension(".png").string() + " 2>/dev/null");
            return true;
        }

        Shot Capture(const char* name)
        {
            Shot shot;
            EXPECT_TRUE(TryCapture(std::to_string(++shots) + "-" + name, shot)) << "no screenshot " << name;
            return shot;
        }

        // Takes screenshots until done accepts one; false when none did within limit. The last
        // screenshot taken is left in last.
        bool WaitFor(const std::function<bool(const Shot&)>& done, std::chrono::seconds limit = 120s,
                     Shot* last = nullptr)
        {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < end)
            {
                Shot shot;
                if (TryCapture("waiting", shot) && done(shot))
                {
                    if (last != nullptr)
                        *last = shot;
                    return true;
                }
                std::this_thread::sleep_for(100ms);
            }
            return false;
        }

        // Until any of the tool windows looks different from before.
        bool WaitForChange(const Shot& before, std::chrono::seconds limit = 30s)
        {
            return WaitFor(
                [&](const Shot& shot) {
                    for (const Rect& rect : {kConfigureWindow, kDataWindow, kTestWindow})
                    {
                        if (!shot.SameIn(before, rect))
                            return true;
                    }
                    return false;
                },
                limit);
        }

        // Until two screenshots a quarter of a second apart show the same rect; steady gets the
        // second one.
        bool WaitForSteady(const Rect& rect, Shot& steady, std::chrono::seconds limit = 30s)
        {
            Shot previous;
            return WaitFor(
                [&](const Shot& shot) {
                    const bool same = shot.SameIn(previous, rect);
                    previous = shot;
                    if (!same)
                        std::this_thread::sleep_for(250ms);
                    return same;
                },
                limit, &steady);
        }
    };

    // Series colours of the plot: Average blue, Maximum orange, Minimum green.
    int AverageBlue(const Shot& shot) { return shot.CountNear(kPlotArea, 0x4C, 0x72, 0xB0); }
    int MaximumOrange(const Shot& shot) { return shot.CountNear(kPlotArea, 0xDD, 0x84, 0x52); }
    int MinimumGreen(const Shot& shot) { return shot.CountNear(kPlotArea, 0x55, 0xA8, 0x68); }
}

TEST_F(WorkbenchEndToEnd, ConfigureRunStopPreviewAndPlayWithTheMouse)
{
    // Drop the start-up population (generation 0: no question asked), choose the pole balancer
    // and a population of 100 typed into the slider, and construct.
    Click(kRestartAndReconfigure);
    Click(kGameCombo);
    Capture("game-list");
    Click(kPoleBalancerItem);
    Click(kPopulation, "ctrl");
    Type("100");
    Click(kConstruct);
    const Shot constructed = Capture("constructed");
    const int legendBlue = AverageBlue(constructed);
    const int legendOrange = MaximumOrange(constructed);

    // One generation, then a series stopped with "Running...".
    Click(kRunGeneration);
    Click(kRunGenerations);
    MovePointerAway();
    // The three lines are drawn over what the legend alone showed.
    Shot running;
    EXPECT_TRUE(WaitFor(
        [&](const Shot& shot) {
            return AverageBlue(shot) > legendBlue + 40 && MaximumOrange(shot) > legendOrange + 40 &&
                   MinimumGreen(shot) > 40;
        },
        120s, &running))
        << "no fitness lines while generations run";
    Capture("running");
    Click(kRunGenerations); // "Running..."
    MovePointerAway();
    // Stopped once the run buttons look as they did before the run.
    const Rect runButtons{kRunGeneration.x - 50, kRunGeneration.y - 9, kRunGenerations.x + 60, kRunGenerations.y + 9};
    Shot stopped;
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return shot.SameIn(constructed, runButtons); }, 120s, &stopped))
        << "the run did not stop at \"Running...\"";
    Capture("stopped");
    // Watched for two seconds, the stopped run draws nothing more.
    std::this_thread::sleep_for(2s);
    const Shot later = Capture("stopped-later");

    EXPECT_GT(AverageBlue(stopped), legendBlue + 40);
    EXPECT_GT(MaximumOrange(stopped), legendOrange + 40);
    EXPECT_GT(MinimumGreen(stopped), 40);
    EXPECT_FALSE(running.SameIn(stopped, kPlotArea)) << "the plot grows while the window is live";
    EXPECT_TRUE(stopped.SameIn(later, kDataWindow)) << "no generation after \"Running...\"";

    // The best organism, previewed at the fastest speed, moves the scene.
    Click(kBest);
    Click(kFastest);
    const Shot previewA = Capture("preview");
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return !previewA.SameIn(shot, kScene); }, 30s))
        << "the preview does not move";
    Capture("preview-later");

    // Manual play starts paused; at "Play" it steps (the step count and the scene change) and
    // takes the arrow keys.
    Click(kStart);
    const Shot manualPaused = Capture("manual");
    Click(kPlay);
    ASSERT_EQ(Shell("xdotool key --delay 100 Right Left"), 0);
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return !manualPaused.SameIn(shot, kTestWindow); }, 30s))
        << "manual play does not step";
    Capture("manual-playing");

    EXPECT_TRUE(StillRunning());
}
