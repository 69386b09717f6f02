// Where the tool windows open without a saved layout, and their widths: every label and number
// readable, the middle of the scene clear.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/WindowLayout.h"
#include "session/GameTable.h"
#include "support/TestFolder.h"
#include "tests/app/AppFixture.h"

namespace
{
const char* const kToolWindows[] = {"Configure", "Data", "Test"};

// The widest a window's contents wanted to be last frame, against the room it gave them.
void ExpectNothingCutOff(const char* name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr) << name;
    const float room = window->Size.x - 2.0f * window->WindowPadding.x;
    EXPECT_LE(window->ContentSizeIdeal.x, room + 0.5f) << "\"" << name << "\" cuts off its text";
}
} // namespace

// The widest texts: a seven-digit generation, organism #4999, and before construction
// "Create Evolver First".
TEST_F(AppTest, LongestLabelsAndNumbersFitTheirWindows)
{
    app->session.completedGenerations.store(1234567);
    app->preview.isAI = true;
    app->preview.organismIndex = 4999;
    for (int frame = 0; frame < 4; ++frame)
        app->RunFrame();
    for (const char* name : kToolWindows)
        ExpectNothingCutOff(name);

    app->ResetEvolver();
    for (int frame = 0; frame < 4; ++frame)
        app->RunFrame();
    ExpectNothingCutOff("Data");
}

// The windows open against the edges: the middle of the display, where the games are drawn,
// is under none of them. At the smallest window (1000 x 700, the test's) the columns leave the
// middle 28 % of the width free.
TEST_F(AppTest, FirstLayoutLeavesTheMiddleOfTheSceneClear)
{
    for (int frame = 0; frame < 4; ++frame)
        app->RunFrame();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImRect middle(ImVec2(0.36f * display.x, 0.2f * display.y), ImVec2(0.64f * display.x, 0.8f * display.y));
    for (const char* name : kToolWindows)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_FALSE(window->Rect().Overlaps(middle)) << "\"" << name << "\" covers the scene's middle";
        EXPECT_GE(window->Size.x, MinimumWidth(name == std::string("Configure") ? ToolWindow::Configure
                                              : name == std::string("Data")    ? ToolWindow::Data
                                                                               : ToolWindow::Test))
            << name;
    }
}

// ---- Every tool window inside the display, along its edges, after a resize too. ----

namespace
{
// The racer (it has the editor), with "Files" listing a folder of many saved files and "Network"
// open: every tool window shown.
class ToolWindowPlaces : public AppTest
{
protected:
    const TestFolder folder{"window-layout"};
    std::filesystem::path startFolder;

    void SetUp() override
    {
        AppTest::SetUp();
        // "Files" lists runs/ of the current folder.
        startFolder = std::filesystem::current_path();
        std::filesystem::create_directories(folder / "runs");
        for (int k = 0; k < 13; ++k)
            std::ofstream(folder / "runs" / ("racer-" + std::to_string(k) + ".run")) << "not a run";
        std::filesystem::current_path(folder);

        app->SwitchGame(FindGame("Racer")->index);
        app->session.settings.population = 20;
        app->BuildEvolver();
        app->evolverConstructed = true;
        app->RunFrame();
        ImGui::SetWindowCollapsed("Files", false);
        ImGui::SetWindowCollapsed("Network", false);
        Frames(4);
    }

    void TearDown() override
    {
        AppTest::TearDown();
        std::filesystem::current_path(startFolder);
    }

    void Frames(int count)
    {
        for (int frame = 0; frame < count; ++frame)
            app->RunFrame();
    }

    // Resizes the program's window and draws frames until the GUI has taken the new size.
    bool ResizeTo(int width, int height)
    {
        glfwSetWindowSize(app->renderer.window, width, height);
        for (int frame = 0; frame < 500; ++frame)
        {
            app->RunFrame();
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            if (display.x == static_cast<float>(width) && display.y == static_cast<float>(height))
            {
                Frames(4);
                return true;
            }
        }
        return false;
    }

    static std::string Describe(const ImRect& rect)
    {
        return std::to_string(rect.Min.x) + "," + std::to_string(rect.Min.y) + " to " + std::to_string(rect.Max.x) +
               "," + std::to_string(rect.Max.y);
    }

    static ImRect RectOf(ToolWindow window)
    {
        ImGuiWindow* shown = ImGui::FindWindowByName(ToolWindowTitle(window));
        return shown != nullptr ? shown->Rect() : ImRect();
    }

    // Every window whole inside the display, none over another, each against its edges.
    static void ExpectAlongTheEdges(const char* when)
    {
        SCOPED_TRACE(when);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const ImRect inside(ImVec2(0.0f, 0.0f), display);
        constexpr ToolWindow kAll[] = {ToolWindow::Configure,   ToolWindow::Data,    ToolWindow::Test,
                                       ToolWindow::RacerEditor, ToolWindow::Network, ToolWindow::Files};
        for (ToolWindow window : kAll)
        {
            ImGuiWindow* shown = ImGui::FindWindowByName(ToolWindowTitle(window));
            ASSERT_NE(shown, nullptr) << ToolWindowTitle(window);
            EXPECT_TRUE(shown->Active) << ToolWindowTitle(window);
            EXPECT_TRUE(inside.Contains(shown->Rect()))
                << ToolWindowTitle(window) << " at " << shown->Pos.x << ", " << shown->Pos.y << " size "
                << shown->Size.x << " x " << shown->Size.y;
            for (ToolWindow other : kAll)
            {
                if (other < window)
                {
                    EXPECT_FALSE(RectOf(window).Overlaps(RectOf(other)))
                        << ToolWindowTitle(window) << " covers " << ToolWindowTitle(other) << ": "
                        << Describe(RectOf(window)) << " and " << Describe(RectOf(other));
                }
            }
        }
        const auto near = [](float a, float b) { return std::fabs(a - b) <= 5.0f; };
        EXPECT_TRUE(near(RectOf(ToolWindow::Configure).Min.x, 0.0f) && near(RectOf(ToolWindow::Configure).Min.y, 0.0f));
        EXPECT_TRUE(near(RectOf(ToolWindow::Test).Min.x, 0.0f) && near(RectOf(ToolWindow::Test).Max.y, display.y));
        EXPECT_TRUE(near(RectOf(ToolWindow::Data).Max.x, display.x) && near(RectOf(ToolWindow::Data).Min.y, 0.0f));
        EXPECT_TRUE(near(RectOf(ToolWindow::RacerEditor).Max.x, display.x) &&
                    near(RectOf(ToolWindow::RacerEditor).Max.y, display.y));
        EXPECT_TRUE(near(RectOf(ToolWindow::Network).Max.x, display.x));
        EXPECT_TRUE(near(RectOf(ToolWindow::Files).Max.y, display.y) &&
                    near(RectOf(ToolWindow::Files).GetCenter().x, 0.5f * display.x));
    }
};
} // namespace

// "Files" opens upwards from the bottom edge with its whole list (which scrolls) on screen, and
// after the window grows every tool window follows its edges.
TEST_F(ToolWindowPlaces, EveryToolWindowLiesInsideTheWindowAfterOpeningAndAfterAResize)
{
    ExpectAlongTheEdges("at 1000 x 700");
    ASSERT_TRUE(ResizeTo(1280, 800));
    ExpectAlongTheEdges("at 1280 x 800");
    ASSERT_TRUE(ResizeTo(1000, 700));
    ExpectAlongTheEdges("back at 1000 x 700");
}

// A window moved away from its edge stays where it was put when the window grows, and is pulled
// back inside when it shrinks; the others keep following their edges.
TEST_F(ToolWindowPlaces, AMovedWindowStaysWhereItWasPut)
{
    ImGui::SetWindowPos("Data", ImVec2(600.0f, 200.0f));
    Frames(4);
    ASSERT_TRUE(ResizeTo(1280, 800));
    EXPECT_EQ(RectOf(ToolWindow::Data).Min.x, 600.0f);
    EXPECT_EQ(RectOf(ToolWindow::Data).Min.y, 200.0f);
    EXPECT_NEAR(RectOf(ToolWindow::RacerEditor).Max.x, 1280.0f, 5.0f);

    ImGui::SetWindowPos("Data", ImVec2(1100.0f, 200.0f));
    Frames(2);
    ASSERT_TRUE(ResizeTo(1000, 700));
    const ImRect data = RectOf(ToolWindow::Data);
    EXPECT_LE(data.Max.x, 1000.0f);
    EXPECT_LE(data.Max.y, 700.0f);

    // The layout file keeps the mark, so the next start leaves the window where it is.
    const std::string layout = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(layout.find("[ToolWindows][Moved]\nData=1\n"), std::string::npos) << layout;
    EXPECT_EQ(layout.find("Test=1"), std::string::npos) << layout;
}

// The marks read back from a layout file; a file from before the marks keeps every window it
// places where it was.
TEST(ToolWindowLayoutFile, MovedMarksReadBackAndOlderFilesKeepTheirPlaces)
{
    struct Case
    {
        const char* file;
        bool dataMoved;
        bool testMoved;
    } cases[] = {
        {"[Window][Data]\nPos=10,10\nSize=300,300\n\n[ToolWindows][Moved]\nTest=1\n\n", false, true},
        {"[Window][Data]\nPos=10,10\nSize=300,300\n\n", true, false},
        {"[ToolWindows][Moved]\nData=1\nData=0\nFiles\nNoSuchWindow=1\n\n", false, false},
    };
    for (const Case& c : cases)
    {
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ToolWindowLayout layout;
        InstallToolWindowLayout(layout);
        ImGui::LoadIniSettingsFromMemory(c.file);
        EXPECT_EQ(layout.places[static_cast<int>(ToolWindow::Data)].moved, c.dataMoved) << c.file;
        EXPECT_EQ(layout.places[static_cast<int>(ToolWindow::Test)].moved, c.testMoved) << c.file;
        EXPECT_FALSE(layout.places[static_cast<int>(ToolWindow::Files)].moved) << c.file;
        ImGui::DestroyContext(context);
    }
}
