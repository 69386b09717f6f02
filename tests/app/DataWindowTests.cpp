#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/DataWindow.h"
#include "chart/ImGuiChart.h"
#include "session/GenerationRun.h"
#include "tests/app/AppFixture.h"
#include "app/InputRouting.h"
#include "app/GenerationRuns.h"
#include "tests/app/GuiDriver.h"

using namespace DataWindow;

namespace
{
    // Gives the population the fitness values of fitnesses, in index order, cycling.
    void SetFitness(Application& app, const std::vector<float>& fitnesses)
    {
        for (uint32_t i = 0; i < app.session.evolver.generationSize; ++i)
            app.session.evolver.organisms[i].fitness = fitnesses[i % fitnesses.size()];
    }

    void ClearStatistics(Application& app)
    {
        std::lock_guard<std::mutex> lock(app.statistics.mutex);
        app.statistics.generations.clear();
        app.statistics.plotMaxFitness = 0.0f;
        app.statistics.plotMinFitness = 0.0f;
    }

    bool SameWeights(const NeuralNetwork& a, const NeuralNetwork& b)
    {
        return a.weightCount == b.weightCount && a.weightCount > 0 &&
               std::memcmp(a.weights, b.weights, a.weightCount * sizeof(float)) == 0;
    }
}

TEST(DataPlotLimits, FollowTheGenerationAndTheRunningFitnessBounds)
{
    const PlotLimits none = FitnessPlotLimits(0, -3.0f, 8.0f);
    EXPECT_FALSE(none.given);

    const PlotLimits first = FitnessPlotLimits(1, 0.0f, 11.0f);
    EXPECT_TRUE(first.given);
    EXPECT_EQ(first.xMin, 1.0);
    EXPECT_EQ(first.xMax, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(first.yMin), -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(first.yMax), 12.1f);
    EXPECT_EQ(static_cast<float>(first.yMax), 11.0f * 1.1f); // in 32-bit floats

    const PlotLimits negative = FitnessPlotLimits(4, -6.0f, 0.0f);
    EXPECT_EQ(negative.xMax, 4.0);
    EXPECT_FLOAT_EQ(static_cast<float>(negative.yMin), -7.6f);
    EXPECT_EQ(negative.yMax, 0.0);
}

TEST_F(AppTest, StatisticsOfAGenerationAndThePlotBounds)
{
    struct Case
    {
        const char* what;
        std::vector<float> fitnesses;
        float average, maximum, minimum, plotMax, plotMin;
    };
    // Each case is recorded after the ones before it: the bounds only ever widen.
    const Case cases[] = {
        {"maximum 10, minimum 2", {2.0f, 10.0f, 6.0f, 6.0f}, 6.0f, 10.0f, 2.0f, 11.0f, 0.0f},
        {"all negative", {-5.0f, -3.0f, -4.0f, -4.0f}, -4.0f, -3.0f, -5.0f, 11.0f, -6.0f},
        {"all equal", {1.5f}, 1.5f, 1.5f, 1.5f, 11.0f, -6.0f},
    };
    size_t recorded = 0;
    for (const Case& c : cases)
    {
        SetFitness(*app, c.fitnesses);
        app->statistics.Record(SummariseGeneration(app->session, 0.0));
        ++recorded;
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        ASSERT_EQ(app->statistics.generations.size(), recorded) << c.what;
        EXPECT_FLOAT_EQ(app->statistics.generations.back().average, c.average) << c.what;
        EXPECT_EQ(app->statistics.generations.back().maximum, c.maximum) << c.what;
        EXPECT_EQ(app->statistics.generations.back().minimum, c.minimum) << c.what;
        EXPECT_EQ(app->statistics.plotMaxFitness, c.plotMax) << c.what;
        EXPECT_EQ(app->statistics.plotMinFitness, c.plotMin) << c.what;
    }

    // Negative only, from empty bounds: the upper bound stays 0.
    ClearStatistics(*app);
    SetFitness(*app, {-5.0f, -3.0f});
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    EXPECT_EQ(app->statistics.plotMaxFitness, 0.0f);
    EXPECT_EQ(app->statistics.plotMinFitness, -6.0f);
}

TEST_F(AppTest, ThePlotShowsTheThreeSeriesWithinTheBoundsOfTheFirstGeneration)
{
    GuiDriver gui(*app);
    gui.PlaceWindows();
    // Generation 0: no lines, automatic limits.
    const Chart::PlotReport before = Chart::GetLastPlot();
    EXPECT_EQ(before.title, "Generation Fitness");
    EXPECT_FALSE(before.limitsGiven);
    ASSERT_EQ(before.series.size(), 3u);
    for (const Chart::SeriesReport& series : before.series)
        EXPECT_EQ(series.count, 0);

    GenerationRuns::RunOneGeneration(*app);
    ClearStatistics(*app);
    SetFitness(*app, {2.0f, 10.0f, 4.0f});
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    gui.Frame();

    const Chart::PlotReport& plot = Chart::GetLastPlot();
    ASSERT_TRUE(plot.limitsGiven);
    EXPECT_EQ(plot.limits.xMin, 1.0);
    EXPECT_EQ(plot.limits.xMax, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(plot.limits.yMin), -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(plot.limits.yMax), 12.1f);
    ASSERT_EQ(plot.series.size(), 3u);
    const char* const names[] = {"Average", "Maximum", "Minimum"};
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(plot.series[s].label, names[s]);
        EXPECT_EQ(plot.series[s].count, 1);
        EXPECT_EQ(plot.series[s].colour, Chart::SeriesColour(s));
        EXPECT_EQ(plot.series[s].marker, s == 1 ? Chart::Marker::Asterisk : Chart::Marker::None);
    }
}

TEST_F(AppTest, TestEpisodesAddAFourthSeriesWithAGapForGenerationsWithoutATest)
{
    GuiDriver gui(*app);
    gui.PlaceWindows();
    GenerationRuns::RunOneGeneration(*app);
    app->session.settings.testEpisodes = 5;
    GenerationRuns::RunOneGeneration(*app);
    app->session.settings.testEpisodes = 0;
    GenerationRuns::RunOneGeneration(*app);
    {
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        const std::vector<float> test = TestSeries(app->statistics.generations);
        ASSERT_EQ(test.size(), 3u);
        EXPECT_TRUE(std::isnan(test[0]));
        EXPECT_TRUE(std::isfinite(test[1]));
        EXPECT_TRUE(std::isnan(test[2]));
        EXPECT_GE(app->statistics.plotMaxFitness, test[1] + 1.0f);
    }
    gui.Frame();
    const Chart::PlotReport& plot = Chart::GetLastPlot();
    ASSERT_EQ(plot.series.size(), 4u);
    EXPECT_EQ(plot.series[3].label, "Test");
    EXPECT_EQ(plot.series[3].count, 3);
}

// ---- Runs started from the window ----

class DataGui : public GuiTest
{
protected:

    bool WaitForTheRunToEnd()
    {
        return gui->RunFramesUntil([&] { return !app->RunInProgress(); });
    }
};

TEST_F(DataGui, RunGenerationRunsOneGenerationAndRestartsThePreviewOfOrganismZero)
{
    // Slow enough that the second click falls inside the run.
    game->episodeLength = 20;
    game->stepDelay = std::chrono::microseconds(200);
    ChangeSetting(app->session, &Settings::multithreadEpisodes, false);
    app->preview.speed = 1;
    app->StartPreview(5);
    ImVec2 button;
    ASSERT_TRUE(gui->Find("Data", "Run Generation", button));
    gui->ClickAt(button);
    // A second click during the run starts nothing.
    gui->ClickAt(button);
    EXPECT_TRUE(app->RunInProgress()) << "the second click came after the run";
    ASSERT_TRUE(WaitForTheRunToEnd());
    app->RunFrame();

    EXPECT_EQ(app->session.evolver.generation, 1u);
    EXPECT_EQ(app->session.completedGenerations.load(), 1u);
    EXPECT_EQ(app->session.generationProgress.load(), 1.0f);
    EXPECT_GT(app->run.generationSeconds.load(), 0.0f);
    {
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        EXPECT_EQ(app->statistics.generations.size(), 1u);
    }
    EXPECT_TRUE(app->preview.isAI);
    EXPECT_EQ(app->preview.organismIndex, 0);
    EXPECT_EQ(app->preview.speed, 0);
    EXPECT_EQ(app->preview.step, 0u);
    EXPECT_TRUE(app->preview.running);
    EXPECT_TRUE(SameWeights(app->preview.network, app->session.evolver.organisms[0].network));
}

// A click whose pointer moves on before the next frame (a slow software-rendered frame, a quick
// hand) still presses the button it was made on: the GUI back-end reads the pointer once per
// frame, so without the recorded positions the release lands wherever the pointer went.
TEST_F(DataGui, AClickCountsWhereItHappenedWhenThePointerMovesOnBeforeTheFrame)
{
    ImVec2 button;
    ASSERT_TRUE(gui->Find("Data", "Run Generation", button));
    // Whole frames from here on: a tool window that the driver's frames left out would take the
    // focus when it appears again, and with it the press.
    for (int frame = 0; frame < 3; ++frame)
        app->RunFrame();
    const ImVec2 away(button.x + 400.0f, button.y + 600.0f);
    // As a real pointer moves: the window system's pointer, and the motion reported.
    const auto movePointer = [&](ImVec2 to) {
        glfwSetCursorPos(app->renderer.window, to.x, to.y);
        InputRouting::CursorPosCallback(app->renderer.window, to.x, to.y);
    };
    for (const bool sameFrame : {true, false})
    {
        SCOPED_TRACE(sameFrame ? "press and release before one frame" : "a frame between them");
        const uint32_t before = app->session.evolver.generation;
        movePointer(button);
        ImGui_ImplGlfw_MouseButtonCallback(app->renderer.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        if (!sameFrame)
            app->RunFrame();
        ImGui_ImplGlfw_MouseButtonCallback(app->renderer.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
        movePointer(away);
        for (int frame = 0; frame < 3; ++frame)
            app->RunFrame();
        ASSERT_TRUE(WaitForTheRunToEnd());
        EXPECT_EQ(app->session.evolver.generation, before + 1) << "the click was lost";
    }
}

TEST_F(DataGui, RunningStopsAfterTheCurrentGenerationWhichIsRecorded)
{
    game->episodeLength = 30;
    game->stepDelay = std::chrono::microseconds(20);
    ChangeSetting(app->session, &Settings::multithreadEpisodes, false);

    gui->Click("Data", "Run Generations");
    ASSERT_TRUE(gui->RunFramesUntil([&] { return app->session.completedGenerations.load() >= 2; }));
    EXPECT_EQ(app->run.state.Phase(), RunPhase::RunningMany);
    // Every control that would touch the population is locked meanwhile.
    EXPECT_TRUE(RunButtonsLocked(*app));

    gui->Click("Data", "Running...");
    ASSERT_TRUE(WaitForTheRunToEnd());
    app->RunFrame();

    EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
    const uint32_t generations = app->session.evolver.generation;
    EXPECT_GE(generations, 2u);
    {
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        EXPECT_EQ(app->statistics.generations.size(), generations);
    }
    EXPECT_EQ(app->preview.organismIndex, 0);
    EXPECT_EQ(app->preview.speed, 0);
    EXPECT_EQ(app->preview.step, 0u);
    EXPECT_TRUE(SameWeights(app->preview.network, app->session.evolver.organisms[0].network));

    // The button reads "Run Generations" again, and the next run continues the series.
    gui->Click("Data", "Run Generation");
    ASSERT_TRUE(WaitForTheRunToEnd());
    std::lock_guard<std::mutex> lock(app->statistics.mutex);
    EXPECT_EQ(app->statistics.generations.size(), generations + 1);
}

TEST_F(DataGui, AfterReconfiguringTheSeriesStartAgain)
{
    game->episodeLength = 5;
    gui->Click("Data", "Run Generation");
    ASSERT_TRUE(WaitForTheRunToEnd());
    app->ResetEvolver();
    EXPECT_TRUE(RunButtonsLocked(*app));
    app->evolverConstructed = true;
    app->BuildEvolver();
    gui->Frame();
    EXPECT_FALSE(Chart::GetLastPlot().limitsGiven);
    std::lock_guard<std::mutex> lock(app->statistics.mutex);
    EXPECT_TRUE(app->statistics.generations.empty());
    EXPECT_EQ(app->statistics.plotMaxFitness, 0.0f);
}

// The lines that appear over the chart once a generation has run ("Best lived") or failed take
// their room from the chart: the window, at its first-use size, never gains a scrollbar that
// would hide the chart's axis label.
TEST_F(AppTest, LinesAppearingAfterTheFirstGenerationNeverScrollTheDataWindow)
{
    for (int frame = 0; frame < 4; ++frame)
        app->RunFrame();
    ImGuiWindow* window = ImGui::FindWindowByName("Data");
    ASSERT_NE(window, nullptr);
    const float height = window->Size.y;
    EXPECT_FALSE(window->ScrollbarY);

    GenerationRuns::RunOneGeneration(*app);
    app->statistics.Record(SummariseGeneration(app->session, 0.0));
    for (int frame = 0; frame < 4; ++frame)
        app->RunFrame();
    {
        std::lock_guard<std::mutex> lock(app->statistics.mutex);
        ASSERT_FALSE(app->statistics.generations.empty()) << "no \"Best lived\" line";
    }
    EXPECT_EQ(window->Size.y, height);
    EXPECT_FALSE(window->ScrollbarY);
    EXPECT_EQ(window->ScrollMax.y, 0.0f);
}
