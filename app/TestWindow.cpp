#include "app/TestWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/Application.h"
#include "app/ControlHelp.h"
#include "session/FileKind.h"
#include "session/FitnessSummary.h"
#include "session/StrategyBridge.h"
#include "app/WindowLayout.h"

namespace TestWindow
{
    bool Locked(const Application& app)
    {
        return app.PopulationLockReason() != nullptr;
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

namespace
{
// The "Choose Index" grid: one cell per organism, coloured by its fitness within the plot's
// bounds; a click previews that organism.
void DrawChooseGrid(Application& app, bool locked)
{
    using namespace TestWindow;
    if (!ImGui::BeginPopup("Choose Index"))
        return;
    // A run replaces the population the cells would read: the grid closes when one starts.
    if (locked)
    {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    float plotMin, plotMax;
    {
        std::lock_guard<std::mutex> lock(app.statistics.mutex);
        plotMin = app.statistics.plotMinFitness;
        plotMax = app.statistics.plotMaxFitness;
    }
    char label[64];
    const NetworkEvolver& evolver = app.session.evolver;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        if (i % kCellsPerRow != 0)
            ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        const float fitness = evolver.organisms[i].fitness;
        FormatCellLabel(fitness, label, sizeof(label));
        ImGui::PushStyleColor(ImGuiCol_Text, CellColour(fitness, plotMin, plotMax));
        if (ImGui::Selectable(label, false, 0, ImVec2(kCellWidth, kCellHeight)))
        {
            app.StartPreview(static_cast<int>(i));
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndPopup();
}

// Whether the preview runs, its speed cells, "Step", and what it shows; greyed out while it
// does not run. lockReason: why the whole window is greyed out, or null.
void DrawPreviewStatus(PreviewState& preview, int maxSteps, const char* lockReason)
{
    const bool stopped = !preview.running;
    const char* reason = lockReason;
    if (reason == nullptr && stopped)
        reason = "The preview has ended: choose an organism above, or \"Start\" to play";
    ControlHelp::GreyedSection status(stopped ? reason : nullptr);
    if (stopped)
        ImGui::Text("Not running");
    else
        ImGui::Text("Running!");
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
    if (preview.isAI && preview.centre)
        ImGui::Text("Current AI selected: the centre");
    else if (preview.isAI && !preview.organismFile.empty())
        ImGui::TextWrapped("Current AI selected: %s", preview.organismFile.c_str());
    else if (preview.isAI)
        ImGui::Text("Current AI selected: #%i", preview.organismIndex);
    else
        ImGui::Text("Manual control selected");
    ImGui::Text("Fitness: %f", preview.fitness);
    preview.stepShown = preview.step;
    if (preview.isAI)
        ImGui::Text("Step: %i / %i", static_cast<int>(preview.step), maxSteps);
    else
        ImGui::Text("Step: %i", static_cast<int>(preview.step));
}
} // namespace

void TestWindow::Draw(Application& app)
{
    using namespace TestWindow;
    PlaceToolWindow(ToolWindow::Test);
    ImGui::Begin("Test");

    // The preview keeps stepping in the frame loop while the window is locked; only the
    // controls are.
    const char* lockReason = app.PopulationLockReason();
    const bool locked = lockReason != nullptr;
    ControlHelp::GreyedSection window(lockReason);

    ImGui::Text("Preview AI");
    if (ImGui::Button("Random"))
        app.StartPreview(RandomOrganismIndex(app.session.gameRandom, app.session.evolver.generationSize));
    ImGui::SameLine();
    if (ImGui::Button("Best"))
        app.StartPreview(BestOrganismIndex(app.session.evolver.organisms, app.session.evolver.generationSize));
    ImGui::SameLine();
    // A build on the run thread replaces the optimizer; no population is constructed meanwhile.
    if (app.evolverConstructed && app.session.optimizer != nullptr)
    {
        if (ImGui::Button("Centre"))
            app.StartCentrePreview();
        ImGui::SameLine();
    }
    if (ImGui::Button("Choose"))
        ImGui::OpenPopup("Choose Index");
    ImGui::SameLine();
    // Whether the organism plays the game or only the start states it was trained on.
    if (ImGui::Button("New start"))
        app.StartPreviewFromNewStart();
    DrawChooseGrid(app, locked);

    ImGui::Separator();
    ImGui::Text("Play Game");
    if (ImGui::Button("Start"))
        app.StartManualPlay();
    app.DrawRecordControls();
    ImGui::Separator();
    DrawPreviewStatus(app.preview, app.session.maxSteps, lockReason);

    window.End();
    ImGui::End();
}

void Application::StartPreviewFromNewStart()
{
    const int organismIndex = preview.isAI ? preview.organismIndex : 0;
    if (!session.evolver.initiated || static_cast<uint32_t>(organismIndex) >= session.evolver.generationSize)
        return;
    if (preview.isAI && preview.centre)
        StartCentrePreview();
    else
        StartPreview(organismIndex);
    session.DrawStartState(preview.startRandom, *preview.pack);
    session.game->WriteInputs(*preview.pack, preview.inputs.data());
    BeginGamePlay(false);
}

void Application::StartCentrePreview()
{
    if (session.optimizer == nullptr || !session.evolver.initiated)
        return;
    // The best organism's preview, with the centre's weights in its network of the same shape.
    StartPreview(TestWindow::BestOrganismIndex(session.evolver.organisms, session.evolver.generationSize));
    std::memcpy(preview.network.weights, session.optimizer->CentreWeights(session.evolver),
                sizeof(float) * preview.network.weightCount);
    preview.centre = true;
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

// ---- "Record" ----

void Application::StartRecording()
{
    if (recording.Busy() || recording.loggingManual)
        return;
    if (!evolverConstructed || session.evolver.generationSize == 0)
    {
        recording.message = "Construct a population first";
        return;
    }
    const std::string path = recording.path;
    if (const std::string error = CheckClipRequest(path, recording.settings); !error.empty())
    {
        recording.message = error;
        return;
    }
    // A clip replaces a clip, never a file the session reads or a saved run, organism or track.
    if (const std::string input = InputAt(path); !input.empty())
    {
        recording.message = "\"" + path + "\" is " + input + ": nothing written; film under another name";
        return;
    }
    if (const FileKind kind = KindOfFile(path); kind == FileKind::Run || kind == FileKind::Organism ||
                                                  kind == FileKind::Track)
    {
        recording.message = "\"" + path + "\" holds a " + FileKindName(kind) + ": nothing written";
        return;
    }
    // What replays the preview: the game, its track, the start state and the network on screen.
    recording.organism = CaptureBestOrganism(session);
    recording.organism.weights.assign(preview.network.weights,
                                      preview.network.weights + preview.network.weightCount);
    recording.organism.fitness = preview.fitness;
    recording.organism.generation = session.evolver.generation;
    if (!preview.isAI)
    {
        // Manual play is logged from a fresh start and filmed when "Stop" is pressed.
        StartManualPlay();
        recording.controls.clear();
        recording.loggingManual = true;
        recording.message = "Recording manual play: press Stop to film it";
        return;
    }
    recording.StartFilming(false);
}

void Application::StopRecording()
{
    if (recording.Busy())
    {
        recording.progress.stop.store(true);
        return;
    }
    if (!recording.loggingManual)
        return;
    recording.loggingManual = false;
    recording.StartFilming(true);
}

void Application::DrawRecordControls()
{
    // One row, so that the window keeps its place on a small screen: the button and the clip's
    // path, or while filming the way to stop it and how far it has got.
    const bool busy = recording.Busy() || recording.loggingManual;
    if (!busy)
    {
        if (ImGui::Button("Record"))
            StartRecording();
        ImGui::SameLine();
        ImGui::SetNextItemWidth(180.0f);
        ImGui::InputText("##clip", recording.path, sizeof recording.path);
    }
    else
    {
        if (ImGui::Button("Stop##record"))
            StopRecording();
        ImGui::SameLine();
        if (recording.loggingManual)
        {
            ImGui::Text("Steps logged: %zu", recording.controls.size() / session.game->manualControls.size());
        }
        else
        {
            const uint32_t limit = recording.progress.stepLimit.load();
            const float fraction =
                limit == 0 ? 0.0f : static_cast<float>(recording.progress.step.load()) / static_cast<float>(limit);
            ImGui::ProgressBar(fraction, ImVec2(180.0f, 0.0f));
        }
    }
    // The message has two lines of its own whether or not there is one: a message appearing
    // or growing moves no control of the window under the pointer. A longer one shows whole
    // in a tooltip.
    const float messageHeight = 2.0f * ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("record message", ImVec2(0.0f, messageHeight), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::TextWrapped("%s", recording.message.c_str());
    ImGui::EndChild();
    if (!recording.message.empty() && ImGui::IsItemHovered())
        WrappedTooltip(recording.message.c_str());
}
