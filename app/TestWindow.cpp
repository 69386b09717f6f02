#include "app/TestWindow.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/Application.h"
#include "session/FitnessSummary.h"
#include "app/WindowLayout.h"

namespace TestWindow
{
    bool Locked(const Application& app)
    {
        return !app.evolverConstructed || app.RunInProgress();
    }

    int RandomOrganismIndex(MinStdRandom& random, uint32_t count)
    {
        return static_cast<int>(random.UniformInt(0u, count - 1u));
    }

    int BestOrganismIndex(const Organism* organisms, uint32_t count)
    {
        return static_cast<int>(FindBestOrganism(organisms, count));
    }

    ImVec4 CellColour(float fitness, float plotMinFitness, float plotMaxFitness)
    {
        float u = 0.5f;
        const float span = plotMaxFitness - plotMinFitness;
        if (std::isnan(fitness))
            u = 0.0f;
        else if (span > 0.0f)
            u = (fitness - plotMinFitness) / span;
        if (!(u >= 0.0f))
            u = 0.0f;
        if (u > 1.0f)
            u = 1.0f;
        return ImVec4(1.0f - u, u, 0.0f, 1.0f);
    }

    void FormatCellLabel(float fitness, char* buffer, size_t bufferSize)
    {
        std::snprintf(buffer, bufferSize, "%.1f\n", static_cast<double>(fitness));
    }
}

void Application::DrawTestWindow()
{
    using namespace TestWindow;
    PlaceToolWindow(ToolWindow::Test);
    ImGui::Begin("Test");

    // The preview keeps stepping in the frame loop while the window is locked; only the
    // controls are.
    const bool locked = Locked(*this);
    if (locked)
        ImGui::BeginDisabled();

    ImGui::Text("Preview AI");
    if (ImGui::Button("Random"))
        StartPreview(RandomOrganismIndex(session.gameRandom, session.evolver.generationSize));
    ImGui::SameLine();
    if (ImGui::Button("Best"))
        StartPreview(BestOrganismIndex(session.evolver.organisms, session.evolver.generationSize));
    ImGui::SameLine();
    if (ImGui::Button("Choose"))
        ImGui::OpenPopup("Choose Index");
    ImGui::SameLine();
    // Whether the organism plays the game or only the start states it was trained on.
    if (ImGui::Button("New start"))
        StartPreviewFromNewStart();

    if (ImGui::BeginPopup("Choose Index"))
    {
        // A run replaces the population the cells would read: the grid closes when one starts.
        if (locked)
        {
            ImGui::CloseCurrentPopup();
        }
        else
        {
            float plotMin, plotMax;
            {
                std::lock_guard<std::mutex> lock(statistics.mutex);
                plotMin = statistics.plotMinFitness;
                plotMax = statistics.plotMaxFitness;
            }
            char label[64];
            for (uint32_t i = 0; i < session.evolver.generationSize; ++i)
            {
                if (i % kCellsPerRow != 0)
                    ImGui::SameLine();
                ImGui::PushID(static_cast<int>(i));
                const float fitness = session.evolver.organisms[i].fitness;
                FormatCellLabel(fitness, label, sizeof(label));
                ImGui::PushStyleColor(ImGuiCol_Text, CellColour(fitness, plotMin, plotMax));
                if (ImGui::Selectable(label, false, 0, ImVec2(kCellWidth, kCellHeight)))
                {
                    StartPreview(static_cast<int>(i));
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopStyleColor();
                ImGui::PopID();
            }
        }
        ImGui::EndPopup();
    }

    ImGui::Separator();
    ImGui::Text("Play Game");
    if (ImGui::Button("Start"))
        StartManualPlay();
    DrawRecordControls();
    ImGui::Separator();

    const bool stopped = !preview.running;
    if (stopped)
    {
        ImGui::BeginDisabled();
        ImGui::Text("Not running");
    }
    else
    {
        ImGui::Text("Running!");
    }
    if (ImGui::BeginTable("speed", kPreviewSpeedCount, ImGuiTableFlags_Borders | ImGuiTableFlags_NoSavedSettings))
    {
        for (int k = 0; k < kPreviewSpeedCount; ++k)
        {
            ImGui::TableNextColumn();
            if (ImGui::Selectable(kPreviewSpeeds[k].label, preview.speed == k))
                preview.speed = k;
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Step"))
        preview.stepTimer = kFixedStep;
    if (preview.isAI && !preview.organismFile.empty())
        ImGui::TextWrapped("Current AI selected: %s", preview.organismFile.c_str());
    else if (preview.isAI)
        ImGui::Text("Current AI selected: #%i", preview.organismIndex);
    else
        ImGui::Text("Manual control selected");
    ImGui::Text("Fitness: %f", preview.fitness);
    preview.stepShown = preview.step;
    if (preview.isAI)
        ImGui::Text("Step: %i / %i", static_cast<int>(preview.step), session.maxSteps);
    else
        ImGui::Text("Step: %i", static_cast<int>(preview.step));
    if (stopped)
        ImGui::EndDisabled();

    if (locked)
        ImGui::EndDisabled();
    ImGui::End();
}

void Application::StartPreviewFromNewStart()
{
    const int organismIndex = preview.isAI ? preview.organismIndex : 0;
    if (!session.evolver.initiated || static_cast<uint32_t>(organismIndex) >= session.evolver.generationSize)
        return;
    StartPreview(organismIndex);
    session.DrawStartState(preview.startRandom, *preview.pack);
    session.game->WriteInputs(*preview.pack, preview.inputs.data());
    BeginGamePlay(false);
}

void Application::StartManualPlay()
{
    session.game->CopyPack(*preview.pack, session.game->GetStartPack());
    preview.fitness = 0.0f;
    preview.stepTimer = 0.0f;
    preview.step = 0;
    session.game->ResetControls();
    preview.speed = 0;
    preview.isAI = false;
    preview.running = true;
    BeginGamePlay(true);
}
