#include "app/Application.h"

#include <stdexcept>
#include <string>

#include "session/GameTable.h"

void Application::BuildEvolver()
{
    if (RunInProgress())
        return; // the run thread is using the population
    BuildPopulation();
    // A failure shown in "Data" was about the population just replaced.
    runState.MoveTo(RunPhase::Idle);
    requestedPreview.store(-1);
    StartPreview(0);
    game->CopyPack(*preview.pack, game->GetStartPack());
    ClearStatistics();
}

void Application::ResetEvolver()
{
    if (RunInProgress())
        return; // the run thread is using the population
    runState.MoveTo(RunPhase::Idle);
    requestedPreview.store(-1);
    evolverConstructed = false;
    ClearStatistics();
    preview.running = false;
    DiscardPopulation();
}

void Application::SwitchGame(int index)
{
    const GameEntry* entry = FindGame(index);
    if (entry == nullptr)
        throw std::invalid_argument("No game has index " + std::to_string(index));
    SwitchToGame(index, entry->create());
}

void Application::SwitchToGame(int index, std::unique_ptr<GameSystem> newGame)
{
    if (RunInProgress())
        return; // the run thread is using the game
    cameraPosition = {0.0f, 0.0f};
    cameraRotation = 0.0f;
    cameraZoom = 100.0f;
    racerEditor = RacerEditorWindow(); // no pan carries over into the new game

    // The preview's pack is of the old game's type: it goes with the old game.
    preview.pack.reset();
    ReplaceGame(index, std::move(newGame));
    preview.pack.reset(game->CreatePack());
    preview.inputs.assign(static_cast<size_t>(game->GetInputCount()), 0.0f);
    ResetEvolver();
}

void Application::StartPreview(int organismIndex)
{
    if (std::this_thread::get_id() != guiThread)
    {
        // The preview belongs to the GUI thread, which steps and draws it every frame.
        RequestPreview(organismIndex);
        return;
    }
    preview.network = evolver.organisms[organismIndex].network;
    game->CopyPack(*preview.pack, game->GetStartPack());
    preview.fitness = 0.0f;
    preview.stepTimer = 0.0f;
    preview.step = 0;
    preview.organismIndex = organismIndex;
    preview.organismFile.clear();
    preview.speed = 0;
    preview.isAI = true;
    game->WriteInputs(*preview.pack, preview.inputs.data());
    preview.running = true;
    BeginGamePlay(false);
}

void Application::RequestPreview(int organismIndex)
{
    requestedPreview.store(organismIndex);
}

void Application::TakePreviewRequest()
{
    // The run thread may still be reading the population until its procedure has returned.
    if (RunInProgress() || requestedPreview.load() < 0)
        return;
    const int organismIndex = requestedPreview.exchange(-1);
    if (organismIndex < 0 || !evolver.initiated ||
        static_cast<uint32_t>(organismIndex) >= evolver.generationSize)
        return;
    StartPreview(organismIndex);
}

void Application::ClearStatistics()
{
    std::lock_guard<std::mutex> lock(statisticsMutex);
    generations.clear();
    plotMaxFitness = 0.0f;
    plotMinFitness = 0.0f;
    // "Data" shows these beside the chart: they go with the population they were about.
    generationProgress.store(0.0f);
    generationSeconds.store(0.0f);
}
