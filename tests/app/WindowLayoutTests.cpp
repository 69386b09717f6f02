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

#include "app/GenerationRuns.h"
#include "app/WindowLayout.h"
#include "session/GameTable.h"
#include "session/Settings.h"
#include "support/TestFolder.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GuiDriver.h"

namespace
{
const char* const kToolWindows[] = {"Configure", "Data", "Test"};

// The widest a window's contents wanted to be last frame (a label's end included), against the
// room it gave them beside its scrollbar.
void ExpectNothingCutOff(const char* name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr) << name;
    const float room = window->Size.x - 2.0f * window->WindowPadding.x - window->ScrollbarSizes.x;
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
        // At the bottom between the left column and "Network", where the display is wide enough.
        EXPECT_TRUE(near(RectOf(ToolWindow::Files).Max.y, display.y));
        EXPECT_GT(RectOf(ToolWindow::Files).Min.x, RectOf(ToolWindow::Test).Max.x);
        EXPECT_LT(RectOf(ToolWindow::Files).Max.x, RectOf(ToolWindow::Network).Min.x);
    }

    // Every tool window inside the display, none over another, none narrower than its labels
    // need, and no text of "Configure", "Data" or "Test" cut off.
    static void ExpectNoneCovered(const std::string& when)
    {
        SCOPED_TRACE(when);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const ImRect inside(ImVec2(0.0f, 0.0f), display);
        for (ToolWindow window : kEveryToolWindow)
        {
            ImGuiWindow* shown = ImGui::FindWindowByName(ToolWindowTitle(window));
            ASSERT_NE(shown, nullptr) << ToolWindowTitle(window);
            EXPECT_TRUE(inside.Contains(shown->Rect())) << ToolWindowTitle(window) << " at " << Describe(shown->Rect());
            EXPECT_GE(shown->Size.x + 0.5f, MinimumWidth(window)) << ToolWindowTitle(window);
            for (ToolWindow other : kEveryToolWindow)
            {
                if (other < window)
                {
                    EXPECT_FALSE(RectOf(window).Overlaps(RectOf(other)))
                        << ToolWindowTitle(window) << " covers " << ToolWindowTitle(other) << ": "
                        << Describe(RectOf(window)) << " and " << Describe(RectOf(other));
                }
            }
        }
        for (const char* name : kToolWindows)
            ExpectNothingCutOff(name);
    }

    static constexpr ToolWindow kEveryToolWindow[] = {ToolWindow::Configure,   ToolWindow::Data,    ToolWindow::Test,
                                                      ToolWindow::RacerEditor, ToolWindow::Network, ToolWindow::Files};

    static bool Collapsed(ToolWindow window)
    {
        ImGuiWindow* shown = ImGui::FindWindowByName(ToolWindowTitle(window));
        return shown == nullptr || shown->Collapsed;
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

// The small displays a user met: at each, with every tool window open, the windows stack along
// the edges without covering one another, collapsing the one opened longest ago where a column
// is too short; the window the user opened last stays open.
TEST_F(ToolWindowPlaces, NoToolWindowCoversAnotherAtTheSmallDisplays)
{
    struct Case
    {
        int width;
        int height;
    } cases[] = {{1000, 700}, {800, 600}, {640, 480}, {1000, 700}};
    for (const Case& c : cases)
    {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        ASSERT_TRUE(ResizeTo(c.width, c.height)) << size;
        ExpectNoneCovered(size);
        for (ToolWindow opened : {ToolWindow::Files, ToolWindow::Network, ToolWindow::RacerEditor})
        {
            ImGui::SetWindowCollapsed(ToolWindowTitle(opened), false);
            Frames(4);
            ExpectNoneCovered(size + ", " + ToolWindowTitle(opened) + " opened");
            EXPECT_FALSE(Collapsed(opened)) << size << ": " << ToolWindowTitle(opened) << " opened last";
        }
    }
}

// Shrunk with the display, the windows grow back with it: "Configure" shows as many settings as
// before, "Data" and "Network" are as large as before, and the windows collapsed for want of room
// are open again.
TEST_F(ToolWindowPlaces, WindowsGrowBackWhenTheDisplayGrows)
{
    ASSERT_TRUE(ResizeTo(1280, 900));
    ImVec2 before[kToolWindowCount];
    for (ToolWindow window : kEveryToolWindow)
        before[static_cast<int>(window)] = RectOf(window).GetSize();
    ASSERT_TRUE(ResizeTo(640, 480));
    ASSERT_LT(RectOf(ToolWindow::Configure).GetHeight(), before[static_cast<int>(ToolWindow::Configure)].y);
    ASSERT_TRUE(ResizeTo(1280, 900));
    for (ToolWindow window : kEveryToolWindow)
    {
        EXPECT_NEAR(RectOf(window).GetWidth(), before[static_cast<int>(window)].x, 1.0f) << ToolWindowTitle(window);
        EXPECT_NEAR(RectOf(window).GetHeight(), before[static_cast<int>(window)].y, 1.0f) << ToolWindowTitle(window);
    }
}

// A window moved by the user keeps the size the user gave it: shrunk to a smaller display, and
// back to the user's size when the display grows again.
TEST_F(ToolWindowPlaces, AMovedWindowShrinksWithTheDisplayAndGrowsBackToItsOwnSize)
{
    ImGui::SetWindowPos("Data", ImVec2(100.0f, 100.0f));
    ImGui::SetWindowSize("Data", ImVec2(700.0f, 500.0f));
    Frames(4);
    ASSERT_TRUE(ResizeTo(640, 480));
    EXPECT_LE(RectOf(ToolWindow::Data).Max.x, 640.0f);
    EXPECT_LE(RectOf(ToolWindow::Data).Max.y, 480.0f);
    ASSERT_TRUE(ResizeTo(1000, 700));
    EXPECT_NEAR(RectOf(ToolWindow::Data).GetWidth(), 700.0f, 1.0f);
    EXPECT_NEAR(RectOf(ToolWindow::Data).GetHeight(), 500.0f, 1.0f);
}

// Sizes kept in the layout file from a small display do not stick to the windows that keep to
// their edges: they take the display's room again.
TEST(ToolWindowLayoutFile, SmallSizesInTheLayoutFileDoNotStick)
{
    auto app = std::make_unique<Application>(kAppSeed);
    PinGraphicsDriver();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::LoadIniSettingsFromMemory("[Window][Data]\nPos=500,300\nSize=120,90\nCollapsed=0\n\n"
                                     "[Window][Configure]\nPos=0,0\nSize=150,80\nCollapsed=0\n\n"
                                     "[ToolWindows][Moved]\n\n");
    for (int frame = 0; frame < 6; ++frame)
        app->RunFrame();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGuiWindow* data = ImGui::FindWindowByName("Data");
    ImGuiWindow* configure = ImGui::FindWindowByName("Configure");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(configure, nullptr);
    EXPECT_GE(data->Size.x, 0.3f * display.x - 1.0f);
    EXPECT_GE(data->Size.y, 0.45f * display.y - 1.0f);
    EXPECT_NEAR(data->Pos.x + data->Size.x, display.x, 5.0f);
    EXPECT_GE(configure->Size.x, MinimumWidth(ToolWindow::Configure));
    EXPECT_GT(configure->Size.y, 0.4f * display.y) << "\"Configure\" shows its settings again";
}

// Every algorithm's rows show their labels whole, on a display small enough that "Configure"
// scrolls; the preview's buttons fit beside one another when "Centre" shows too.
TEST_F(ToolWindowPlaces, EveryLabelShowsWholeWhicheverAlgorithmIsChosen)
{
    for (int width : {1000, 640})
    {
        ASSERT_TRUE(ResizeTo(width, width == 1000 ? 700 : 480));
        for (Algorithm algorithm : {Algorithm::GA, Algorithm::CmaEs, Algorithm::OpenAiEs, Algorithm::Snes})
        {
            app->session.settings.algorithm = static_cast<int>(algorithm);
            app->BuildEvolver();
            Frames(4);
            SCOPED_TRACE(std::to_string(width) + " wide, algorithm " + std::to_string(static_cast<int>(algorithm)));
            EXPECT_EQ(app->session.optimizer != nullptr, algorithm != Algorithm::GA) << "\"Centre\" shows";
            ExpectNothingCutOff("Configure");
            ExpectNothingCutOff("Test");
        }
    }
}

// ---- Driven with the mouse ----

namespace
{
// The tooltip window of the frame just ended, or null.
ImGuiWindow* ShownTooltip()
{
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active)
            return window;
    return nullptr;
}
} // namespace

// "Reset layout" in "Data" (there at every size, usable during a run) puts windows the user
// moved and resized back against their edges, at their own sizes.
TEST_F(GuiTest, ResetLayoutPutsMovedWindowsBackAgainstTheirEdges)
{
    // GuiTest has put all three windows where it wants them.
    ASSERT_NEAR(ImGui::FindWindowByName("Configure")->Pos.x, 10.0f, 0.5f);
    gui->Click("Data", "Reset layout");
    gui->Frame();
    gui->Frame();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImGuiWindow* configure = ImGui::FindWindowByName("Configure");
    const ImGuiWindow* data = ImGui::FindWindowByName("Data");
    const ImGuiWindow* test = ImGui::FindWindowByName("Test");
    EXPECT_NEAR(configure->Pos.x, 2.0f, 0.5f);
    EXPECT_NEAR(configure->Pos.y, 2.0f, 0.5f);
    EXPECT_NEAR(configure->Size.x, MinimumWidth(ToolWindow::Configure), 0.5f);
    EXPECT_NEAR(data->Pos.x + data->Size.x, display.x - 2.0f, 0.5f);
    EXPECT_NEAR(data->Pos.y, 2.0f, 0.5f);
    EXPECT_NEAR(test->Pos.y + test->Size.y, display.y - 2.0f, 0.5f);
    EXPECT_NEAR(test->Pos.x, 2.0f, 0.5f);
    // Once back, they follow their edges again: the layout file keeps no mark of a move.
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory()).find("Data=1"), std::string::npos);

    // During a run too.
    ImGui::SetWindowPos("Data", ImVec2(300.0f, 100.0f));
    gui->Frame();
    app->StartRun(GenerationRuns::RunGenerationsUntilStopped, RunPhase::RunningMany);
    gui->Click("Data", "Reset layout");
    gui->Frame();
    EXPECT_NEAR(data->Pos.x + data->Size.x, display.x - 2.0f, 0.5f);
    app->StopRunAndWait();
}

// The suggested settings' long tooltip wraps inside the display instead of running off it.
TEST_F(GuiTest, TheSuggestedSettingsTooltipStaysInsideTheWindow)
{
    // Before construction, where the button is usable.
    app->ResetEvolver();
    ImVec2 at;
    ASSERT_TRUE(gui->Find("Configure", "Suggested settings", at));
    gui->mouse = at;
    ImGuiWindow* tooltip = nullptr;
    // The GUI shows a tooltip after the pointer has rested on the item for a few frames.
    for (int frame = 0; frame < 10 && tooltip == nullptr; ++frame)
    {
        gui->Frame();
        tooltip = ShownTooltip();
    }
    ASSERT_NE(tooltip, nullptr) << "no tooltip over \"Suggested settings\"";
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_TRUE(ImRect(ImVec2(0.0f, 0.0f), display).Contains(tooltip->Rect()))
        << "the tooltip reaches " << tooltip->Pos.x + tooltip->Size.x << " of " << display.x;
}

// A message under "Record", however long, moves none of the window's controls: the speed
// cells, "Step" and "Record" itself stay under the pointer.
TEST_F(GuiTest, RecordsMessageMovesNoControlOfTheTestWindow)
{
    struct Control
    {
        const char* name;
        ImGuiID id;
        ImVec2 at;
    } controls[] = {
        {"Pause", GuiDriver::ChildId(GuiDriver::ItemId("Test", "speed"), "Pause"), {}},
        {">>", GuiDriver::ChildId(GuiDriver::ItemId("Test", "speed"), ">>"), {}},
        {"Step", GuiDriver::ItemId("Test", "Step"), {}},
        {"Record", GuiDriver::ItemId("Test", "Record"), {}},
    };
    for (Control& control : controls)
        ASSERT_TRUE(gui->Find("Test", control.id, control.at)) << control.name;

    for (const char* message : {"Construct a population first",
                                "A message long enough to take several lines of the window, as a path deep in the "
                                "user's folders does when the clip cannot be written there"})
    {
        app->recording.message = message;
        for (const Control& control : controls)
        {
            gui->mouse = control.at;
            gui->Frame();
            gui->Frame();
            EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, control.id)
                << "\"" << control.name << "\" moved away from under the pointer with the message \"" << message << "\"";
        }
    }
}
