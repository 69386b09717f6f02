#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/Application.h"
#include "tests/session/CountingGame.h"
#include "tests/support/SettingChange.h"

// Keeps the OpenGL driver loaded once a window has loaded it. Without this every workbench's
// shut-down unloads it, and the sanitizers can then no longer tell the driver's own reports
// (which tests/tsan.supp and tests/lsan.supp name by library) from ours. Call after a window
// exists.
void PinGraphicsDriver();

// The seed of every workbench a test makes: fixed, so that no test depends on the calendar
// (the program seeds from it) and start states drawn in a test are the same on every run.
inline constexpr uint32_t kAppSeed = 20260101u;

// A workbench in the virtual display, switched to a CountingGame (population 100) and built,
// as "Construct" would. The GUI keeps no layout file, so tests do not depend on earlier runs.
class AppTest : public ::testing::Test
{
protected:
    std::unique_ptr<Application> app;
    CountingGame* game = nullptr;

    void SetUp() override
    {
        app = std::make_unique<Application>(kAppSeed);
        PinGraphicsDriver();
        ImGui::GetIO().IniFilename = nullptr;
        InstallCountingGame();
    }

    void TearDown() override { app.reset(); }

    // Waits for a build that a window's button started on the run thread (Application::StartBuild)
    // and finishes it, as the next frame would.
    void WaitForBuild()
    {
        app->run.state.WaitForRunEnd();
        app->TakeFinishedBuild();
        ASSERT_FALSE(app->BuildInProgress());
    }

    // Switches to a fresh CountingGame and constructs a population of population organisms.
    void InstallCountingGame(int population = 100)
    {
        auto counting = std::make_unique<CountingGame>();
        game = counting.get();
        app->SwitchToGame(1, std::move(counting));
        app->session.settings.population = population;
        app->BuildEvolver();
        app->evolverConstructed = true;
    }
};
