// The "Files" window: runs, champions and tracks saved and opened by typed paths.

#include "app/FilesWindow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <imgui.h>

#include "app/Application.h"
#include "app/WindowLayout.h"
#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/TrackFile.h"

namespace
{
constexpr const char* kBusy = "Not while generations run";

// The files already in the default folder, sorted; none when it does not exist yet.
std::vector<std::string> SavedFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FilesWindow::kFolder, error))
        if (entry.is_regular_file(error))
            names.push_back(std::string(FilesWindow::kFolder) + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

std::string FilesWindow::SaveTarget(const std::string& path, const std::string& stem, const char* extension)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const bool folder = !path.empty() && (path.back() == '/' || fs::is_directory(path, error));
    if (!folder)
        return path;
    const std::string base = path.back() == '/' ? path : path + "/";
    std::string name = base + stem + extension;
    for (int n = 2; fs::exists(name, error); ++n)
        name = base + stem + "-" + std::to_string(n) + extension;
    return name;
}

std::string Application::SaveRun(const std::string& path)
{
    if (RunInProgress())
        return kBusy;
    if (!evolverConstructed || !session.evolver.initiated)
        return "Construct a population first";
    std::vector<GenerationRecord> history;
    {
        std::lock_guard<std::mutex> lock(statistics.mutex);
        history = statistics.generations;
    }
    if (history.size() != session.evolver.generation)
        return "The fitness history does not cover every generation: run a generation first";
    const std::string error = SaveRunFile(path, CaptureRun(session, history));
    return error.empty() ? "Saved the run after generation " + std::to_string(session.evolver.generation) + " to " + path
                         : error;
}

std::string Application::OpenRun(const std::string& path)
{
    if (RunInProgress())
        return kBusy;
    RunSnapshot snapshot;
    if (std::string error = LoadRunFile(path, snapshot); !error.empty())
        return error;

    // As SwitchToGame: the preview's pack goes with the old game.
    preview.running = false;
    preview.pack.reset();
    renderer.cameraPosition = {0.0f, 0.0f};
    renderer.cameraRotation = 0.0f;
    renderer.cameraZoom = 100.0f;
    racerEditor = RacerEditorWindow();
    RestoreRun(session, snapshot);
    preview.pack.reset(session.game->CreatePack());
    preview.inputs.assign(static_cast<size_t>(session.game->GetInputCount()), 0.0f);

    run.state.MoveTo(RunPhase::Idle);
    run.requestedPreview.store(-1);
    evolverConstructed = true;
    ClearStatistics();
    {
        std::lock_guard<std::mutex> lock(statistics.mutex);
        // The file keeps no step limit: the run's, as "Data" shows it for a generation run here.
        const uint32_t stepLimit = session.OrganismStepLimit();
        for (GenerationRecord record : snapshot.history)
        {
            record.stepLimit = stepLimit;
            statistics.generations.push_back(record);
            statistics.WidenPlotBounds(record);
        }
    }
    StartPreview(0);
    return "Opened " + path + " at generation " + std::to_string(snapshot.generation) + " of " +
           FindGame(session.settings.gameIndex)->comboText;
}

std::string Application::ExportBestOrganism(const std::string& path)
{
    if (RunInProgress())
        return kBusy;
    if (!evolverConstructed || session.evolver.generation == 0)
        return "Run a generation first: the best organism is the best of the last generation";
    const OrganismRecord record = CaptureBestOrganism(session);
    const std::string error = SaveOrganismFile(path, record);
    return error.empty() ? "Saved the best organism (fitness " + std::to_string(record.fitness) + ") to " + path
                         : error;
}

std::string Application::OpenOrganism(const std::string& path)
{
    if (RunInProgress())
        return kBusy;
    if (!evolverConstructed)
        return "Construct a population first: the preview plays on the current game";
    OrganismRecord record;
    if (std::string error = LoadOrganismFile(path, record); !error.empty())
        return error;
    if (record.layers.front() != session.game->GetInputCount() || record.layers.back() != session.game->GetOutputCount())
        return "\"" + path + "\" is a network of " + std::to_string(record.layers.front()) + " inputs and " +
               std::to_string(record.layers.back()) + " outputs; the current game has " +
               std::to_string(session.game->GetInputCount()) + " and " + std::to_string(session.game->GetOutputCount());
    preview.network = NetworkOf(record);
    session.game->CopyPack(*preview.pack, session.game->GetStartPack());
    preview.fitness = 0.0f;
    preview.stepTimer = 0.0f;
    preview.step = 0;
    preview.speed = 0;
    preview.isAI = true;
    preview.organismFile = path;
    preview.centre = false;
    session.game->WriteInputs(*preview.pack, preview.inputs.data());
    preview.running = true;
    BeginGamePlay(false);
    return "Previewing " + path + " (recorded fitness " + std::to_string(record.fitness) + ")";
}

std::string Application::SaveTrack(const std::string& path)
{
    const RacerSystem* racer = session.game->EditableTrack();
    if (racer == nullptr)
        return "Tracks belong to the Racer";
    if (RunInProgress())
        return kBusy;
    const std::string error = SaveTrackFile(path, TrackOf(*racer));
    return error.empty() ? "Saved the track to " + path : "cannot save the track: " + error;
}

std::string Application::OpenTrack(const std::string& path)
{
    RacerSystem* racer = session.game->EditableTrack();
    if (racer == nullptr)
        return "Tracks belong to the Racer";
    if (RunInProgress())
        return kBusy;
    TrackShape shape;
    if (std::string error = LoadTrackFile(path, shape); !error.empty())
        return error;
    if (std::string error = ApplyTrack(*racer, shape); !error.empty())
        return error;
    // The start state follows the track, as after an edit in the editor.
    if (preview.pack != nullptr)
        session.game->CopyPack(*preview.pack, session.game->GetStartPack());
    preview.running = false;
    return "Opened the track " + path;
}

namespace
{
// "Open run", with "Open Run?" to confirm when it would replace a constructed population.
void DrawOpenRunButton(Application& app, const std::string& path)
{
    FilesWindow& files = app.files;
    if (ImGui::Button("Open run"))
    {
        // Opening over a population replaces it: ask first, as "Restart and Reconfigure" does.
        if (app.evolverConstructed)
        {
            files.pendingRun = path;
            ImGui::OpenPopup("Open Run?");
        }
        else
        {
            files.message = app.OpenRun(path);
        }
    }
    if (ImGui::BeginPopup("Open Run?"))
    {
        ImGui::Text("Replace the population by %s?", files.pendingRun.c_str());
        if (ImGui::Button("Confirm"))
        {
            files.message = app.OpenRun(files.pendingRun);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// The files saved in the folder; a click puts one's path in the field.
void DrawSavedFiles(FilesWindow& files, const std::string& path)
{
    ImGui::Text("In %s:", FilesWindow::kFolder);
    // However many files the folder holds, the window keeps its size: the list scrolls.
    const std::vector<std::string> saved = SavedFiles();
    const int rows = std::clamp(static_cast<int>(saved.size()), 1, FilesWindow::kListRows);
    ImGui::BeginChild("saved", ImVec2(0.0f, static_cast<float>(rows) * ImGui::GetTextLineHeightWithSpacing()));
    for (const std::string& name : saved)
        if (ImGui::Selectable(name.c_str(), path == name))
            std::snprintf(files.path, sizeof files.path, "%s", name.c_str());
    ImGui::EndChild();
}
} // namespace

void FilesWindow::Draw(Application& app)
{
    if (!BeginCollapsedToolWindow(ToolWindow::Files, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The same rule that locks the settings while generations run.
    const bool locked = app.RunInProgress();
    if (locked)
        ImGui::BeginDisabled();

    ImGui::SetNextItemWidth(-(ImGui::CalcTextSize("Path").x + ImGui::GetStyle().ItemInnerSpacing.x));
    ImGui::InputText("Path", app.files.path, sizeof app.files.path);
    const std::string path = app.files.path;
    const std::string gameName = FindGame(app.session.settings.gameIndex)->comboText;
    const std::string generation = std::to_string(app.session.completedGenerations.load());
    // A folder gets a new file named after what is saved, shown in the field.
    const auto save = [&app, &path](const std::string& stem, const char* extension) {
        const std::string target = FilesWindow::SaveTarget(path, stem, extension);
        std::snprintf(app.files.path, sizeof app.files.path, "%s", target.c_str());
        return target;
    };
    if (ImGui::Button("Save run"))
        app.files.message = app.SaveRun(save(gameName + "-generation-" + generation, ".run"));
    ImGui::SameLine();
    DrawOpenRunButton(app, path);
    if (ImGui::Button("Export best organism"))
        app.files.message = app.ExportBestOrganism(save(gameName + "-best-generation-" + generation, ".json"));
    ImGui::SameLine();
    if (ImGui::Button("Open organism"))
        app.files.message = app.OpenOrganism(path);
    if (app.session.game->EditableTrack() != nullptr)
    {
        if (ImGui::Button("Save track"))
            app.files.message = app.SaveTrack(save("track", ".json"));
        ImGui::SameLine();
        if (ImGui::Button("Open track"))
            app.files.message = app.OpenTrack(path);
    }

    ImGui::Separator();
    DrawSavedFiles(app.files, path);
    if (locked)
        ImGui::EndDisabled();
    if (!app.files.message.empty())
        ImGui::TextWrapped("%s", app.files.message.c_str());
    ImGui::End();
}
