#include "app/DataWindow.h"

#include <algorithm>
#include <cfloat>
#include <mutex>

#include <imgui.h>

#include "app/Application.h"
#include "app/ControlHelp.h"
#include "app/GenerationRuns.h"
#include "app/WindowLayout.h"
#include "chart/ImGuiChart.h"

namespace DataWindow
{
    PlotLimits FitnessPlotLimits(uint32_t generation, float plotMinFitness, float plotMaxFitness)
    {
        PlotLimits limits;
        if (generation == 0)
            return limits;
        limits.given = true;
        limits.xMin = 1.0;
        limits.xMax = static_cast<double>(generation);
        const float low = plotMinFitness * 1.1f - 1.0f;
        const float high = plotMaxFitness * 1.1f;
        limits.yMin = low;
        limits.yMax = high;
        return limits;
    }

    bool RunButtonsLocked(const Application& app)
    {
        return app.PopulationLockReason() != nullptr;
    }
}

void DataWindow::Draw(Application& app)
{
    using namespace DataWindow;
    PlaceToolWindow(ToolWindow::Data);
    ImGui::Begin("Data");

    const RunPhase phase = app.run.state.Phase();
    // RunButtonsLocked, with the reason its tooltip gives.
    const char* reason = app.PopulationLockReason();
    ControlHelp::GreyedSection buttons(reason);
    if (ImGui::Button("Run Generation"))
        app.StartRun(GenerationRuns::RunOneGeneration, RunPhase::RunningOne);
    ImGui::SameLine();
    if (phase == RunPhase::RunningMany)
    {
        // Stays usable during the run it stops.
        buttons.End();
        if (ImGui::Button("Running..."))
            app.run.state.MoveTo(RunPhase::Stopping);
        ControlHelp::ItemHelp("Stops the run once the generation in progress has ended and been recorded");
    }
    else if (ImGui::Button("Run Generations"))
    {
        app.StartRun(GenerationRuns::RunGenerationsUntilStopped, RunPhase::RunningMany);
    }
    buttons.End();
    // On a line of its own, so that a long number never pushes the column wider.
    // The evolver's own count changes on the run thread; its mirror may be read at any time.
    const uint32_t generation = app.session.completedGenerations.load();
    if (reason != nullptr)
        ImGui::BeginDisabled();
    if (app.BuildInProgress())
        ImGui::Text("Building the population: %.0f%%", static_cast<double>(app.BuildProgress() * 100.0f));
    else if (!app.evolverConstructed)
        ImGui::TextUnformatted(app.buildFailure.empty() ? "Create Evolver First" : app.buildFailure.c_str());
    else
        ImGui::Text("Generation #%i", static_cast<int>(generation));
    if (reason != nullptr)
        ImGui::EndDisabled();
    // On the generation line, where it moves nothing; usable during a run too.
    ResetLayoutButton();

    ImGui::ProgressBar(app.session.generationProgress.load(), ImVec2(-FLT_MIN, 0));
    ImGui::Text("Completion Time: %0.2f", app.run.generationSeconds.load());
    if (phase == RunPhase::Failed)
        ImGui::Text("Generation failed: %s", app.run.state.FailureMessage().data());
    {
        std::lock_guard<std::mutex> lock(app.statistics.mutex);
        if (!app.statistics.generations.empty())
            ImGui::Text("Best lived: %u / %u steps", app.statistics.generations.back().bestSteps, app.statistics.generations.back().stepLimit);
    }
    // Which OpenGL and shading language draw the scene; the driver's own words on hover.
    ImGui::TextDisabled("%s", app.renderer.versionSummary.c_str());
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", app.renderer.driverDescription.c_str());
    ImGui::Separator();

    // The chart takes the height left, so that a line appearing above it (the best organism's
    // steps after the first generation, a failure) shrinks the chart instead of pushing its
    // axis label under a scrollbar.
    const float chartHeight = std::max(kMinimumChartHeight, ImGui::GetContentRegionAvail().y);
    if (Chart::BeginPlot("Generation Fitness", ImVec2(-1, chartHeight)))
    {
        Chart::SetupAxes("Generation", "Fitness", true);
        // The run thread appends under this lock; PlotLine copies, so it is held only briefly.
        std::lock_guard<std::mutex> lock(app.statistics.mutex);
        const PlotLimits limits = FitnessPlotLimits(generation, app.statistics.plotMinFitness, app.statistics.plotMaxFitness);
        if (limits.given)
            Chart::SetupAxesLimits(limits.xMin, limits.xMax, limits.yMin, limits.yMax, true);
        const auto plot = [](const char* label, const std::vector<float>& series) {
            Chart::PlotLine(label, series.data(), static_cast<int>(series.size()), 1, 1);
        };
        plot("Average", FitnessSeries(app.statistics.generations, &GenerationRecord::average));
        Chart::SetNextMarkerStyle(Chart::Marker::Asterisk);
        plot("Maximum", FitnessSeries(app.statistics.generations, &GenerationRecord::maximum));
        plot("Minimum", FitnessSeries(app.statistics.generations, &GenerationRecord::minimum));
        // Only once a generation has been tested on held-out start states.
        if (const std::vector<float> test = TestSeries(app.statistics.generations); !test.empty())
            plot("Test", test);
        // An evolution strategy's runs: the mean's fitness on the generation's start states.
        if (const std::vector<float> centre = CentreSeries(app.statistics.generations); !centre.empty())
            plot("Centre", centre);
        Chart::EndPlot();
    }

    ImGui::End();
}
