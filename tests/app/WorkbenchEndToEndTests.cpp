// The real workbench program in the virtual display, used with a real mouse and keyboard
// (xdotool) and checked from screenshots (ImageMagick's import). A prepared "imgui.ini" in the
// program's configuration folder pins the three windows; the widgets clicked are found in
// screenshots of them by their fill colours:
//
//     Configure (0, 0) 350 x 430     the scene shows     Data (600, 0) 400 x 420
//                                    in between          Test (660, 425) 340 x 250
//
// The screenshots are kept in <build>/end-to-end/ for a person to look at.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "session/GameTable.h"

namespace
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;

    const char* const kLayout =
        "[Window][Configure]\nPos=0,0\nSize=350,430\nCollapsed=0\n\n"
        "[Window][Data]\nPos=600,0\nSize=400,420\nCollapsed=0\n\n"
        "[Window][Test]\nPos=660,425\nSize=340,250\nCollapsed=0\n\n";

    // A pixel of the program's window.
    struct Point
    {
        int x, y;
    };

    struct Rect
    {
        int x0, y0, x1, y1;
    };
    constexpr Rect kPlotArea{608, 95, 992, 395};  // the "Generation Fitness" plot in "Data"
    constexpr Rect kConfigureWindow{0, 0, 350, 430};
    constexpr Rect kDataWindow{600, 0, 1000, 420};
    constexpr Rect kScene{355, 150, 595, 560};    // between the windows
    constexpr Rect kTestWindow{660, 425, 1000, 675};

    // Fills of the dark style, as the screenshots show them: the widgets below are found by
    // these, not by where they happen to be drawn.
    struct Colour
    {
        int r, g, b;
    };
    constexpr Colour kButton{34, 68, 108};   // an enabled button without the pointer over it
    constexpr Colour kField{28, 46, 72};     // an enabled combo box, slider or input field
    constexpr Colour kSelected{30, 56, 87};  // the chosen entry of a row of selectables

    Point Centre(const Rect& r)
    {
        return Point{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }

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

        bool Matches(int x, int y, Colour c) const
        {
            const unsigned char* p = At(x, y);
            return std::abs(p[0] - c.r) <= 3 && std::abs(p[1] - c.g) <= 3 && std::abs(p[2] - c.b) <= 3;
        }

        // The boxes of the widgets filled with c inside within, in reading order: rows top to
        // bottom, each left to right. A widget is a connected patch at least 12 x 10 pixels;
        // patches that its label splits are joined again.
        std::vector<Rect> Widgets(const Rect& within, Colour c) const
        {
            std::vector<Rect> boxes;
            if (rgb.empty())
                return boxes;
            const int x0 = std::max(within.x0, 0);
            const int y0 = std::max(within.y0, 0);
            const int x1 = std::min(within.x1, width);
            const int y1 = std::min(within.y1, height);
            std::vector<char> seen(static_cast<size_t>(width) * height, 0);
            std::vector<Point> stack;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    if (seen[static_cast<size_t>(y) * width + x] || !Matches(x, y, c))
                        continue;
                    Rect box{x, y, x + 1, y + 1};
                    seen[static_cast<size_t>(y) * width + x] = 1;
                    stack.push_back(Point{x, y});
                    while (!stack.empty())
                    {
                        const Point p = stack.back();
                        stack.pop_back();
                        box = Rect{std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x + 1),
                                   std::max(box.y1, p.y + 1)};
                        for (const Point n : {Point{p.x + 1, p.y}, Point{p.x - 1, p.y}, Point{p.x, p.y + 1},
                                              Point{p.x, p.y - 1}})
                        {
                            if (n.x < x0 || n.x >= x1 || n.y < y0 || n.y >= y1)
                                continue;
                            char& mark = seen[static_cast<size_t>(n.y) * width + n.x];
                            if (!mark && Matches(n.x, n.y, c))
                            {
                                mark = 1;
                                stack.push_back(n);
                            }
                        }
                    }
                    if (box.x1 - box.x0 >= 12 && box.y1 - box.y0 >= 10)
                        boxes.push_back(box);
                }
            // Join overlapping boxes (a label splits its button), then order by rows.
            for (bool joined = true; joined;)
            {
                joined = false;
                for (size_t i = 0; i < boxes.size() && !joined; ++i)
                    for (size_t j = i + 1; j < boxes.size() && !joined; ++j)
                    {
                        const Rect& a = boxes[i];
                        const Rect& b = boxes[j];
                        if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
                        {
                            boxes[i] = Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                                            std::max(a.y1, b.y1)};
                            boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                            joined = true;
                        }
                    }
            }
            std::sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) { return a.y0 + a.y1 < b.y0 + b.y1; });
            // Boxes whose middles lie within a few pixels of the row's first one share its row.
            std::vector<std::pair<int, Rect>> rows;
            int rowMiddle = 0;
            int row = -1;
            for (const Rect& box : boxes)
            {
                const int middle = (box.y0 + box.y1) / 2;
                if (row < 0 || middle - rowMiddle > 6)
                {
                    ++row;
                    rowMiddle = middle;
                }
                rows.emplace_back(row, box);
            }
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second.x0 < b.second.x0;
            });
            for (size_t i = 0; i < rows.size(); ++i)
                boxes[i] = rows[i].second;
            return boxes;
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

            // A working folder of its own, without the images (they are read from beside the
            // program), and a configuration folder holding the prepared layout.
            folder = fs::path(WORKBENCH_BINARY_DIR) / "end-to-end";
            fs::remove_all(folder);
            fs::create_directories(folder / "config" / "workbench");
            std::ofstream(folder / "config" / "workbench" / "imgui.ini") << kLayout;

            pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
            {
                // Goes with the test, however the test ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (chdir(folder.c_str()) != 0)
                    _exit(127);
                setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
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
                // "Run Generation" and "Run Generations".
                return shot.Widgets(kDataWindow, kButton).size() >= 2;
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

        // A screenshot with the pointer off every widget, once settle has stopped changing.
        Shot Look(const char* name, const Rect& settle)
        {
            MovePointerAway();
            Shot shot;
            EXPECT_TRUE(WaitForSteady(settle, shot)) << name;
            Capture(name);
            return shot;
        }

        // Moves the pointer off every widget, so that no hover highlight stays in the screenshots.
        void MovePointerAway()
        {
            ASSERT_EQ(Shell("xdotool mousemove --sync --window " + windowId + " " + std::to_string(kTestWindow.x0 + 10) +
                            " " + std::to_string(kTestWindow.y1 + 20)),
                      0);
        }

        // A screenshot of the program's window into the working folder, with a PNG beside it for
        // a person to look at when keep is set. False when the window cannot be read (not mapped
        // yet).
        bool TryCapture(const std::string& name, Shot& shot, bool keep = false)
        {
            const fs::path path = folder / (name + ".ppm");
            if (Shell("timeout 30 import -depth 8 -window " + windowId + " " + path.string() + " 2>/dev/null") != 0)
                return false;
            if (!ReadPpm(path, shot))
                return false;
            if (keep)
                Shell("convert " + path.string() + " " + fs::path(path).replace_extension(".png").string() + " 2>/dev/null");
            return true;
        }

        Shot Capture(const char* name)
        {
            Shot shot;
            EXPECT_TRUE(TryCapture(std::to_string(++shots) + "-" + name, shot, true)) << "no screenshot " << name;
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
    // "Restart and Reconfigure", later "Construct": the lowest button at the left edge of
    // "Configure".
    auto lowestLeftButton = [](const Shot& shot) {
        const std::vector<Rect> buttons = shot.Widgets(kConfigureWindow, kButton);
        Rect lowest{-1, -1, -1, -1};
        int left = kConfigureWindow.x1;
        for (const Rect& button : buttons)
            left = std::min(left, button.x0);
        for (const Rect& button : buttons)
        {
            if (button.x0 <= left + 2 && button.y0 > lowest.y0)
                lowest = button;
        }
        return lowest;
    };

    // Drop the start-up population (generation 0: no question asked), choose the pole balancer
    // and a population of 100 typed into the slider, and construct.
    const Rect restart = lowestLeftButton(Look("start", kConfigureWindow));
    ASSERT_GE(restart.x0, 0) << "no \"Restart and Reconfigure\"";
    Click(Centre(restart));
    const Shot editable = Look("editable", kConfigureWindow);
    // "Game" is the first field of "Configure" and "Population" the fourth.
    const std::vector<Rect> fields = editable.Widgets(kConfigureWindow, kField);
    ASSERT_GE(fields.size(), 4u) << "the configuration cannot be edited";
    const Rect gameCombo = fields[0];
    const Rect construct = lowestLeftButton(editable);
    ASSERT_GE(construct.x0, 0) << "no \"Construct\"";

    Click(Centre(gameCombo));
    const Shot list = Capture("game-list");
    // The open list is what changed under the combo box: one row per game of the table.
    int top = -1;
    int bottom = -1;
    for (int y = gameCombo.y1; y < kConfigureWindow.y1; ++y)
    {
        if (!list.SameIn(editable, Rect{gameCombo.x0, y, gameCombo.x1, y + 1}))
        {
            top = top < 0 ? y : top;
            bottom = y + 1;
        }
    }
    ASSERT_GT(bottom, top) << "the \"Game\" list did not open";
    const GameEntry* poleBalancer = FindGame(std::string_view("PoleBalancer"));
    ASSERT_NE(poleBalancer, nullptr);
    const int rowHeight = (bottom - top) / static_cast<int>(GameTable().size());
    Click(Point{Centre(gameCombo).x, top + rowHeight * poleBalancer->index + rowHeight / 2});
    Click(Centre(fields[3]), "ctrl");
    Type("100");
    Click(Centre(construct));
    // The press and the release reach the program in two frames: the first only shows the
    // button pressed, with "Data" still disabled, and on a slow machine (the thread sanitizer's
    // build) it can stand long enough to look settled. The run buttons say when the population
    // is built.
    EXPECT_TRUE(WaitFor([](const Shot& shot) { return shot.Widgets(kDataWindow, kButton).size() >= 2; }))
        << "the run buttons stay disabled after construction";
    const Shot constructed = Look("constructed", kDataWindow);
    const int legendBlue = AverageBlue(constructed);
    const int legendOrange = MaximumOrange(constructed);
    const std::vector<Rect> dataButtons = constructed.Widgets(kDataWindow, kButton);
    ASSERT_GE(dataButtons.size(), 2u) << "no \"Run Generation\" and \"Run Generations\" after construction";
    const Point runGeneration = Centre(dataButtons[0]);
    const Point runGenerations = Centre(dataButtons[1]); // also "Running..."

    // Both run buttons as they look with no run in progress.
    const Rect runButtons{dataButtons[0].x0, dataButtons[0].y0, dataButtons[1].x1, dataButtons[1].y1};

    // One generation, then a series stopped with "Running...". The run buttons are locked while
    // the one generation runs, and a click on a locked button does nothing (on a loaded machine
    // that generation may well outlast the click's round trip): the series is started once they
    // look as before, and is seen to have started ("Running...") before it is stopped.
    Click(runGeneration);
    MovePointerAway();
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return shot.SameIn(constructed, runButtons); }))
        << "the one generation did not end";
    Click(runGenerations);
    MovePointerAway();
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return !shot.SameIn(constructed, runButtons); }))
        << "\"Run Generations\" did not become \"Running...\"";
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
    Click(runGenerations); // "Running..."
    MovePointerAway();
    // Stopped once the run buttons look as they did before the run.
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

    // "Test": buttons "Random", "Best", "Choose" on one row and "Start" on the next; under them
    // the speeds "Pause", "Play", ">" and ">>", one of them chosen, side by side in equal widths.
    const Shot testWindow = Look("test", kTestWindow);
    const std::vector<Rect> testButtons = testWindow.Widgets(kTestWindow, kButton);
    const std::vector<Rect> chosenSpeed = testWindow.Widgets(kTestWindow, kSelected);
    ASSERT_GE(testButtons.size(), 4u) << "the \"Test\" window's buttons are missing";
    ASSERT_EQ(chosenSpeed.size(), 1u) << "no speed chosen in \"Test\"";
    const Point best = Centre(testButtons[1]);
    const Point start = Centre(testButtons[3]);
    const int speedWidth = chosenSpeed[0].x1 - chosenSpeed[0].x0;
    const int speedY = Centre(chosenSpeed[0]).y;
    const Point play{testButtons[0].x0 + speedWidth * 3 / 2, speedY};
    const Point fastest{testButtons[0].x0 + speedWidth * 7 / 2, speedY};

    // The best organism, previewed at the fastest speed, moves the scene.
    Click(best);
    Click(fastest);
    const Shot previewA = Capture("preview");
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return !previewA.SameIn(shot, kScene); }, 30s))
        << "the preview does not move";
    Capture("preview-later");

    // Manual play starts paused; at "Play" it steps (the step count and the scene change) and
    // takes the arrow keys.
    Click(start);
    const Shot manualPaused = Capture("manual");
    Click(play);
    ASSERT_EQ(Shell("xdotool key --delay 100 Right Left"), 0);
    EXPECT_TRUE(WaitFor([&](const Shot& shot) { return !manualPaused.SameIn(shot, kTestWindow); }, 30s))
        << "manual play does not step";
    Capture("manual-playing");

    EXPECT_TRUE(StillRunning());
}

// When no window can be made the program gives GLFW's own reason in one line, says what to
// use instead, and exits with status 1 (not with an abort and a core dump).
TEST(WorkbenchStart, WithoutAWindowItExitsWithStatusOneAndGivesGlfwsReason)
{
    const fs::path program = fs::path(WORKBENCH_BINARY_DIR) / "bin" / "workbench";
    ASSERT_TRUE(fs::exists(program)) << program << " is not built";
    // A display number with no server behind it.
    const std::string deadDisplay = ":4093";
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X4093")) << "a server answers on " << deadDisplay;
    const struct
    {
        const char* what;
        std::string environment;
        std::string reason;
    } cases[] = {
        {"no display", "-u DISPLAY", "Something went wrong! (GLFW: X11: The DISPLAY environment variable is missing)"},
        {"a display that does not answer", "DISPLAY=" + deadDisplay,
         "Something went wrong! (GLFW: X11: Failed to open display " + deadDisplay + ")"},
    };
    const fs::path output = fs::path(WORKBENCH_BINARY_DIR) / "no-window.txt";
    for (const auto& c : cases)
    {
        const std::string command = "env -u WAYLAND_DISPLAY " + c.environment + " " + program.string() + " > " +
                                    output.string() + " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        std::ifstream file(output);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "workbench: " + c.reason + "; for runs without a window use `evolve`\n") << c.what;
    }
    fs::remove(output);
}
