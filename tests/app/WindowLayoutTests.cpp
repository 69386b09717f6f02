// Where the tool windows open without a saved layout, and their widths: every label and number
// readable, the middle of the scene clear.

#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/WindowLayout.h"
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
    app->completedGenerations.store(1234567);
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
