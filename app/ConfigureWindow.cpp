#include "app/ConfigureWindow.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/Application.h"
#include "session/GameTable.h"

namespace ConfigureWindow
{
    namespace
    {
        const char* const kMutationTypes = "Set\0Add\0";
        const char* const kCrossoverTypes = "Uniform\0Point\0TwoPoint\0Arithmetic\0ArithmeticProportional\0";
        const char* const kSelectionTypes = "Proportional\0Ranked\0";

        // The "Game" combo over the game table: the row whose index is gameIndex is shown, and
        // a chosen row's index is written back. True when the user chose another game.
        bool GameCombo(int& gameIndex)
        {
            const GameEntry* current = FindGame(gameIndex);
            bool changed = false;
            if (ImGui::BeginCombo("Game", current != nullptr ? current->comboText : ""))
            {
                for (const GameEntry& entry : GameTable())
                {
                    const bool selected = entry.index == gameIndex;
                    if (ImGui::Selectable(entry.comboText, selected) && !selected)
                    {
                        gameIndex = entry.index;
                        changed = true;
                    }
                    if (selected)
                        ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
            return changed;
        }

        // A two-decimal float slider whose typed values are kept in range.
        bool SliderSetting(const char* label, float& value, float min, float max)
        {
            const float previous = value;
            if (!ImGui::SliderFloat(label, &value, min, max, "%0.2f"))
                return false;
            value = KeepTypedValue(value, previous, min, max);
            return value != previous;
        }
    }

    Appearance AppearanceOf(const Application& app)
    {
        Appearance appearance;
        appearance.upperLocked = app.evolverConstructed;
        appearance.showConstruct = !app.evolverConstructed;
        appearance.lowerLocked = app.evolverConstructed && app.RunInProgress();
        return appearance;
    }

    float KeepTypedValue(float value, float previous, float min, float max)
    {
        if (std::isnan(value))
            return previous;
        value = std::clamp(value, min, max);
        return std::round(value * 100.0f) / 100.0f;
    }

    int KeepTypedValue(int value, int min, int max)
    {
        return std::clamp(value, min, max);
    }

    void ChangeGame(Application& app, int gameIndex)
    {
        app.ResetEvolver();
        app.SwitchGame(gameIndex);
    }

    void ChangeHiddenLayerCount(Application& app)
    {
        app.hiddenLayerCount = KeepTypedValue(app.hiddenLayerCount, kMinHiddenLayers, kMaxHiddenLayers);
        app.hiddenLayerSizes.resize(static_cast<size_t>(app.hiddenLayerCount), 0);
        for (int& nodes : app.hiddenLayerSizes)
            nodes = KeepTypedValue(nodes, kMinNodes, kMaxNodes);
    }

    void ChangeNodesPerLayer(Application& app)
    {
        for (int& nodes : app.hiddenLayerSizes)
            nodes = std::max(nodes, kMinNodes);
    }

    void ResetToDefault(Application& app)
    {
        app.hiddenLayerCount = 1;
        app.hiddenLayerSizes.assign(1, app.game->GetDefaultHiddenNodes());
        app.population = 1000;
        app.multithreadEpisodes = true;
        app.maxTime = 60.0f;
        app.maxSteps = 3000;
        app.elitePercent = 0.05f;
        app.constantSeed = true;
        app.mutationType = 0;
        app.selectionType = 0;
        app.crossoverType = 0;
        app.mutationRate = 0.2f;
        app.ResetEvolver();
        app.BuildEvolver();
    }

    void Construct(Application& app)
    {
        // Sizes above 100 are kept while the user edits; a network is never built with them.
        for (int& nodes : app.hiddenLayerSizes)
            nodes = KeepTypedValue(nodes, kMinNodes, kMaxNodes);
        app.evolverConstructed = true;
        app.BuildEvolver();
    }

    bool RestartAndReconfigure(Application& app)
    {
        if (app.evolver.generation != 0 && app.evolver.initiated)
            return true;
        app.ResetEvolver();
        return false;
    }

    void ConfirmReconfigure(Application& app)
    {
        app.ResetEvolver();
    }

    void ChangeMultithreadEpisodes(Application& app)
    {
        app.ApplyMultithreadEpisodes();
    }

    void ChangeConstantSeed(Application& app)
    {
        app.ApplyConstantSeed();
    }

    void ChangeMaxTime(Application& app)
    {
        app.ApplyMaxTime();
    }

    void ChangeElitePercent(Application& app)
    {
        app.ApplyElitePercent();
    }

    void ChangeMutationRate(Application& app)
    {
        app.ApplyMutationRate();
    }

    void ChangeMutationType(Application& app)
    {
        app.ApplyMutationType();
    }

    void ChangeCrossoverType(Application& app)
    {
        app.ApplyCrossoverType();
    }

    void ChangeSelectionType(Application& app)
    {
        app.ApplySelectionType();
    }
}

void Application::DrawConfigureWindow()
{
    using namespace ConfigureWindow;
    const Appearance appearance = AppearanceOf(*this);

    // Without a saved layout the windows would all open on one spot; spread them to the corners.
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Configure");

    if (appearance.upperLocked)
        ImGui::BeginDisabled();
    if (GameCombo(gameIndex))
        ChangeGame(*this, gameIndex);
    ImGui::Text("Input nodes: %i", game->GetInputCount());
    if (ImGui::InputInt("Hidden layers", &hiddenLayerCount, 1, 1, ImGuiInputTextFlags_AlwaysOverwrite))
        ChangeHiddenLayerCount(*this);
    if (ImGui::InputScalarN("Nodes per layer", ImGuiDataType_S32, hiddenLayerSizes.data(),
                            static_cast<int>(hiddenLayerSizes.size())))
        ChangeNodesPerLayer(*this);
    ImGui::Text("Output nodes: %i", game->GetOutputCount());
    if (ImGui::SliderInt("Population", &population, kMinPopulation, kMaxPopulation, "%d", ImGuiSliderFlags_Logarithmic))
        population = KeepTypedValue(population, kMinPopulation, kMaxPopulation);
    ImGui::Spacing();
    if (ImGui::Button("Reset to default"))
        ResetToDefault(*this);
    ImGui::Spacing();

    if (appearance.upperLocked)
    {
        ImGui::EndDisabled();
        if (appearance.lowerLocked)
            ImGui::BeginDisabled();
        if (ImGui::Button("Restart and Reconfigure") && RestartAndReconfigure(*this))
            ImGui::OpenPopup("Reconfigure Evolver?");
        if (ImGui::BeginPopup("Reconfigure Evolver?"))
        {
            if (ImGui::Button("Confirm"))
            {
                ConfirmReconfigure(*this);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel"))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    else if (ImGui::Button("Construct"))
    {
        Construct(*this);
    }

    ImGui::Separator();
    ImGui::Text("These values can be modified after construction");
    if (ImGui::Checkbox("Multithread episodes", &multithreadEpisodes))
        ChangeMultithreadEpisodes(*this);
    if (ImGui::Checkbox("Constant seed", &constantSeed))
        ChangeConstantSeed(*this);
    if (SliderSetting("Max time", maxTime, kMinMaxTime, kMaxMaxTime))
        ChangeMaxTime(*this);
    if (SliderSetting("Elite percent", elitePercent, 0.0f, 1.0f))
        ChangeElitePercent(*this);
    if (SliderSetting("Mutation Rate", mutationRate, 0.0f, 1.0f))
        ChangeMutationRate(*this);
    if (ImGui::Combo("Mutation Type", &mutationType, kMutationTypes))
        ChangeMutationType(*this);
    if (ImGui::Combo("Crossover Type", &crossoverType, kCrossoverTypes))
        ChangeCrossoverType(*this);
    if (ImGui::Combo("Selection Type", &selectionType, kSelectionTypes))
        ChangeSelectionType(*this);
    if (appearance.lowerLocked)
        ImGui::EndDisabled();

    ImGui::End();
}
