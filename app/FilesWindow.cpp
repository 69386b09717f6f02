// The "Files" window: runs, champions and tracks saved and opened by typed paths.

#include "app/FilesWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/Application.h"
#include "app/WindowLayout.h"
#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "session/OrganismFile.h"
#include "session/OutputFile.h"
#include "session/RunFile.h"
#include "session/TrackFile.h"

namespace
{
constexpr const char* kBusy = "Not while generations run";

FileOutcome Failed(std::string line)
{
    return FileOutcome{std::move(line), true, false};
}

// The files already in the default folders, sorted; none when they do not exist yet.
std::vector<std::string> SavedFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const std::string& place :
         {folder, folder + FilesWindow::kOrganismFolder, folder + FilesWindow::kTrackFolder})
        for (const auto& entry : std::filesystem::directory_iterator(place, error))
            if (entry.is_regular_file(error))
                names.push_back(place + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a typed name ends as files of kind do: a file of the same kind, or a new one, is
// meant; the saved file's kind is then checked by its content.
bool NameSuits(const std::string& path, FileKind kind)
{
    if (path.ends_with(FilesWindow::ExtensionOf(kind)))
        return true;
    // Plain ".json" is what evolve's organism files and older tracks are called.
    const bool json = kind == FileKind::Organism || kind == FileKind::Track;
    return json && path.ends_with(".json") && !path.ends_with(".organism.json") && !path.ends_with(".track.json");
}

// Whether a save of kind may write to path: an empty line when it may, else the refusal, or the
// question for a file of the same kind when replace is not set. Nothing is written here.
FileOutcome CheckSave(const Application& app, const std::string& path, FileKind kind, bool replace)
{
    const std::string quoted = "\"" + path + "\"";
    const FileKind there = KindOfFile(path);
    if (there == FileKind::Missing || (there == kind && replace))
        return {};
    // A file the session opened was read whole when it was opened: saving an edited track or a
    // longer run back over it is the usual way to keep it, so it is asked like any other.
    if (there == kind)
    {
        const std::string input = app.InputAt(path);
        return FileOutcome{quoted + (input.empty() ? "" : " is " + input + ": it") + " holds a " + FileKindName(kind) +
                               " already: replace it?",
                           false, true};
    }
    if (there == FileKind::Other)
        return Failed(quoted + " is not a " + std::string(FileKindName(kind)) + " file: nothing written");
    return Failed(quoted + " holds a " + FileKindName(there) + ", not a " + FileKindName(kind) +
                  ": nothing written");
}
} // namespace

const char* FilesWindow::ExtensionOf(FileKind kind)
{
    switch (kind)
    {
    case FileKind::Organism:
        return ".organism.json";
    case FileKind::Track:
        return ".track.json";
    case FileKind::Run:
    case FileKind::Missing:
    case FileKind::Other:
        break;
    }
    return ".run";
}

std::string FilesWindow::SaveTarget(const std::string& path, FileKind kind, const std::string& stem) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    const bool typedFolder = !path.empty() && (path.back() == '/' || fs::is_directory(path, error));
    if (!typedFolder && NameSuits(path, kind))
        return path;
    std::string base = typedFolder ? path : folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    if (!typedFolder && kind == FileKind::Organism)
        base += kOrganismFolder;
    if (!typedFolder && kind == FileKind::Track)
        base += kTrackFolder;
    const char* extension = ExtensionOf(kind);
    std::string name = base + stem + extension;
    for (int n = 2; fs::exists(fs::symlink_status(name, error)); ++n)
        name = base + stem + "-" + std::to_string(n) + extension;
    return name;
}

std::string Application::InputAt(const std::string& path) const
{
    if (SameFile(path, preview.organismFile))
        return "the organism being previewed";
    if (SameFile(path, files.openedRun))
        return "the run this session opened";
    if (SameFile(path, files.openedTrack))
        return "the track this session opened";
    return "";
}

FileOutcome Application::SaveRun(const std::string& path, bool replace)
{
    if (RunInProgress())
        return Failed(kBusy);
    if (!evolverConstructed || !session.evolver.initiated)
        return Failed("Construct a population first");
    std::vector<GenerationRecord> history;
    {
        std::lock_guard<std::mutex> lock(statistics.mutex);
        history = statistics.generations;
    }
    if (history.size() != session.evolver.generation)
        return Failed("The fitness history does not cover every generation: run a generation first");
    if (FileOutcome check = CheckSave(*this, path, FileKind::Run, replace); !check.line.empty())
        return check;
    const std::string error = SaveRunFile(path, CaptureRun(session, history));
    if (!error.empty())
        return Failed(error);
    return {"Saved the run after generation " + std::to_string(session.evolver.generation) + " to " + path};
}

FileOutcome Application::OpenRun(const std::string& path)
{
    if (RunInProgress())
        return Failed(kBusy);
    RunSnapshot snapshot;
    if (std::string error = LoadRunFile(path, snapshot); !error.empty())
        return Failed(error);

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
    files.openedRun = path;
    return {"Opened " + path + " at generation " + std::to_string(snapshot.generation) + " of " +
            FindGame(session.settings.gameIndex)->comboText};
}

FileOutcome Application::ExportBestOrganism(const std::string& path, bool replace)
{
    if (RunInProgress())
        return Failed(kBusy);
    if (!evolverConstructed || session.evolver.generation == 0)
        return Failed("Run a generation first: the best organism is the best of the last generation");
    if (FileOutcome check = CheckSave(*this, path, FileKind::Organism, replace); !check.line.empty())
        return check;
    const OrganismRecord record = CaptureBestOrganism(session);
    const std::string error = SaveOrganismFile(path, record);
    if (!error.empty())
        return Failed(error);
    return {"Saved the best organism (fitness " + std::to_string(record.fitness) + ") to " + path};
}

FileOutcome Application::OpenOrganism(const std::string& path)
{
    if (RunInProgress())
        return Failed(kBusy);
    if (!evolverConstructed)
        return Failed("Construct a population first: the preview plays on the current game");
    OrganismRecord record;
    if (std::string error = LoadOrganismFile(path, record); !error.empty())
        return Failed(error);
    if (record.layers.front() != session.game->GetInputCount() || record.layers.back() != session.game->GetOutputCount())
        return Failed("\"" + path + "\" is a network of " + std::to_string(record.layers.front()) + " inputs and " +
               std::to_string(record.layers.back()) + " outputs; the current game has " +
               std::to_string(session.game->GetInputCount()) + " and " +
                      std::to_string(session.game->GetOutputCount()));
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
    return {"Previewing " + path + " (recorded fitness " + std::to_string(record.fitness) + ")"};
}

FileOutcome Application::SaveTrack(const std::string& path, bool replace)
{
    const RacerSystem* racer = session.game->EditableTrack();
    if (racer == nullptr)
        return Failed("Tracks belong to the Racer");
    if (RunInProgress())
        return Failed(kBusy);
    if (FileOutcome check = CheckSave(*this, path, FileKind::Track, replace); !check.line.empty())
        return check;
    const std::string error = SaveTrackFile(path, TrackOf(*racer));
    if (!error.empty())
        return Failed("cannot save the track: " + error);
    return {"Saved the track to " + path};
}

FileOutcome Application::OpenTrack(const std::string& path)
{
    RacerSystem* racer = session.game->EditableTrack();
    if (racer == nullptr)
        return Failed("Tracks belong to the Racer");
    if (RunInProgress())
        return Failed(kBusy);
    TrackShape shape;
    if (std::string error = LoadTrackFile(path, shape); !error.empty())
        return Failed(error);
    if (std::string error = ApplyTrack(*racer, shape); !error.empty())
        return Failed(error);
    // The start state follows the track, as after an edit in the editor.
    if (preview.pack != nullptr)
        session.game->CopyPack(*preview.pack, session.game->GetStartPack());
    preview.running = false;
    files.openedTrack = path;
    return {"Opened the track " + path};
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

// One save of kind, started by its button or confirmed in "Replace File?". The field shows where
// a written file went.
void Save(Application& app, FileKind kind, const std::string& target, bool replace)
{
    FilesWindow& files = app.files;
    switch (kind)
    {
    case FileKind::Run:
        files.message = app.SaveRun(target, replace);
        break;
    case FileKind::Organism:
        files.message = app.ExportBestOrganism(target, replace);
        break;
    case FileKind::Track:
        files.message = app.SaveTrack(target, replace);
        break;
    case FileKind::Missing:
    case FileKind::Other:
        return;
    }
    if (files.message.asksToReplace)
    {
        files.pendingKind = kind;
        files.pendingSave = target;
        ImGui::OpenPopup("Replace File?");
    }
    else if (!files.message.failed)
    {
        std::snprintf(files.path, sizeof files.path, "%s", target.c_str());
    }
}

// The question a save asks before it replaces a file of its own kind.
void DrawReplacePopup(Application& app)
{
    FilesWindow& files = app.files;
    if (!ImGui::BeginPopup("Replace File?"))
        return;
    ImGui::Text("Replace %s by this %s?", files.pendingSave.c_str(), FileKindName(files.pendingKind));
    if (ImGui::Button("Replace"))
    {
        Save(app, files.pendingKind, files.pendingSave, true);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel"))
    {
        files.message = {"Nothing written"};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The files saved in the default folders; a click puts one's path in the field.
void DrawSavedFiles(FilesWindow& files, const std::string& path)
{
    ImGui::Text("Saved in %s:", files.folder.c_str());
    // However many files the folders hold, the window keeps its size: the list scrolls.
    ImGui::BeginChild("saved", ImVec2(0.0f, FilesWindow::kListRows * ImGui::GetTextLineHeightWithSpacing()));
    for (const std::string& name : SavedFiles(files.folder))
        if (ImGui::Selectable(name.c_str(), path == name))
            std::snprintf(files.path, sizeof files.path, "%s", name.c_str());
    ImGui::EndChild();
}

// The last outcome, in lines kept for it whether or not there is one, so that it never moves
// the buttons; a refusal or failure in red.
void DrawOutcome(const FileOutcome& outcome)
{
    ImGui::BeginChild("outcome", ImVec2(0.0f, FilesWindow::kMessageLines * ImGui::GetTextLineHeightWithSpacing()));
    if (outcome.failed)
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.3f, 0.3f, 1.0f));
    ImGui::TextWrapped("%s", outcome.line.c_str());
    if (outcome.failed)
        ImGui::PopStyleColor();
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
    ImGui::InputTextWithHint("Path", "a file, or empty for a new name", app.files.path, sizeof app.files.path);
    const std::string path = app.files.path;
    const std::string gameName = FindGame(app.session.settings.gameIndex)->comboText;
    const std::string generation = std::to_string(app.session.completedGenerations.load());
    const auto save = [&app, &path](FileKind kind, const std::string& stem) {
        Save(app, kind, app.files.SaveTarget(path, kind, stem), false);
    };
    if (ImGui::Button("Save run"))
        save(FileKind::Run, gameName + "-generation-" + generation);
    ImGui::SameLine();
    DrawOpenRunButton(app, path);
    if (ImGui::Button("Export best organism"))
        save(FileKind::Organism, gameName + "-best-generation-" + generation);
    ImGui::SameLine();
    if (ImGui::Button("Open organism"))
        app.files.message = app.OpenOrganism(path);
    if (app.session.game->EditableTrack() != nullptr)
    {
        if (ImGui::Button("Save track"))
            save(FileKind::Track, "track");
        ImGui::SameLine();
        if (ImGui::Button("Open track"))
            app.files.message = app.OpenTrack(path);
    }
    DrawReplacePopup(app);

    ImGui::Separator();
    DrawSavedFiles(app.files, path);
    if (locked)
        ImGui::EndDisabled();
    DrawOutcome(app.files.message);
    ImGui::End();
}
