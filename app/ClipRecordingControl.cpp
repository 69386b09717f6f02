#include "app/Application.h"

#include <imgui.h>

#include "games/RacerSystem.h"

namespace
{
// Films on the worker thread; touches only the recording's organism, controls and settings.
void Film(ClipRecording& recording, std::string path, bool manual)
{
    recording.result = RecordOrganismClip(recording.organism, recording.settings, path, &recording.progress,
                                          manual ? &recording.controls : nullptr);
    recording.done.store(true);
}
} // namespace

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
    recording.progress.stop.store(false);
    recording.progress.step.store(0);
    recording.done.store(false);
    recording.message = "Filming " + path;
    recording.worker = std::thread(Film, std::ref(recording), path, false);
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
    const std::string path = recording.path;
    recording.progress.stop.store(false);
    recording.progress.step.store(0);
    recording.done.store(false);
    recording.message = "Filming " + path;
    recording.worker = std::thread(Film, std::ref(recording), path, true);
}

void Application::CheckRecording()
{
    if (!recording.Busy() || !recording.done.load())
        return;
    recording.worker.join();
    const ClipResult& result = recording.result;
    if (result.stopped)
        recording.message = "Stopped: no file written";
    else if (!result.error.empty())
        recording.message = result.error;
    else
        recording.message = "Wrote " + std::to_string(result.frames) + " frames to " + std::string(recording.path);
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
    if (!recording.message.empty())
        ImGui::TextWrapped("%s", recording.message.c_str());
}
