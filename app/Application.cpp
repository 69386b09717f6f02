#include "app/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <filesystem>
#include <system_error>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/ConfigureWindow.h"
#include "app/DataWindow.h"
#include "app/InputRouting.h"
#include "app/TestWindow.h"
#include "app/PreviewPacing.h"
#include "games/RacerSystem.h"
#include "render/RendererCanvas.h"
#include "session/GameTable.h"
#include "chart/ImGuiChart.h"

namespace
{
int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window layout belongs to the user, not to the folder the program was started from:
// $XDG_CONFIG_HOME/workbench/imgui.ini, else ~/.config/workbench/imgui.ini. Empty when neither
// variable is set (then no layout is kept).
std::string LayoutFilePath()
{
    namespace fs = std::filesystem;
    fs::path folder;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome != nullptr && configHome[0] == '/')
        folder = fs::path(configHome);
    else if (home != nullptr && home[0] != '\0')
        folder = fs::path(home) / ".config";
    else
        return {};
    folder /= "workbench";
    std::error_code error;
    fs::create_directories(folder, error);
    return (folder / "imgui.ini").string();
}
} // namespace

Application::Application(uint32_t seed) : session(seed), guiThread(std::this_thread::get_id())
{
    renderer.Init();
    InputRouting::Install(renderer.window, *this);
    SetUpGui();
    SwitchGame(StartupGameIndex());
    BuildEvolver();
    evolverConstructed = true;
}

Application::~Application()
{
    // A run still going would use the evolver, the game and the packs released below.
    StopRunAndWait();
    // A clip being filmed is abandoned: no half-written file is left.
    recording.progress.stop.store(true);
    if (recording.worker.joinable())
        recording.worker.join();
    ResetEvolver();
    session.game.reset();
    preview.pack.reset();
    ShutDownGui();
    renderer.Shutdown();
}

void Application::SetUpGui()
{
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    layoutFile = LayoutFilePath();
    ImGui::GetIO().IniFilename = layoutFile.empty() ? nullptr : layoutFile.c_str();
    InstallToolWindowLayout(toolWindowLayout);
    // Installs the GUI's own callbacks, which call ours (installed above) for every event.
    ImGui_ImplGlfw_InitForOpenGL(renderer.window, true);
    // The GUI's shaders take the version line the scene's shaders were built with: the
    // back-end's own default (1.30) is not one that every core context accepts.
    ImGui_ImplOpenGL3_Init(renderer.shaderVersionLine.empty() ? nullptr : renderer.shaderVersionLine.c_str());
    Chart::CreateContext();
}

void Application::ShutDownGui()
{
    if (ImGui::GetCurrentContext() == nullptr)
        return;
    Chart::DestroyContext();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

bool Application::SceneMoves() const
{
    return RunInProgress() || (preview.running && preview.speed > 0 && preview.speed < kPreviewSpeedCount &&
                               kPreviewSpeeds[preview.speed].factor > 0.0f);
}

void Application::Run()
{
    lastFrameTime = MonotonicNanoseconds();
    while (!glfwWindowShouldClose(renderer.window))
    {
        // Nothing to show until the user does something: sleep until an event or the time-out
        // (which keeps the end of a run and a text caret's blink showing). A moving scene keeps
        // its frame pacing.
        if (settleFrames > 0)
            --settleFrames;
        else if (!SceneMoves())
            glfwWaitEventsTimeout(kIdleWaitSeconds);
        RunFrame();
    }
}

void Application::RunFrame()
{
    // Events come before the GUI frame starts: the GUI library stops the program when a
    // modifier key (Ctrl, Shift, Alt) is pressed between its NewFrame and the end of the frame,
    // which polling inside the frame makes of every such press (a Ctrl+click, a capital letter).
    glfwPollEvents();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    clickPositions.Apply(ImGui::GetIO());
    ImGui::NewFrame();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const ImVec2 displaySize = ImGui::GetIO().DisplaySize;
    glViewport(0, 0, static_cast<int>(displaySize.x), static_cast<int>(displaySize.y));
    renderer.UpdateCamera();

    const int64_t now = MonotonicNanoseconds();
    frameSeconds = static_cast<float>(static_cast<double>(now - lastFrameTime) / 1e9);
    lastFrameTime = now;

    TakeFinishedBuild();
    TakePreviewRequest();
    recording.Check();
    ConfigureWindow::Draw(*this);
    DataWindow::Draw(*this);
    TestWindow::Draw(*this);
    FilesWindow::Draw(*this);

    StepPreview();
    NetworkWindow::Draw(*this);
    if (evolverConstructed)
    {
        if (RacerSystem* racer = session.game->EditableTrack())
        {
            racerEditor.Frame(*racer, renderer);
            racer->DrawView(*preview.pack, CanvasFor(renderer), racerEditor.view);
        }
        else
        {
            session.game->Draw(*preview.pack, CanvasFor(renderer));
        }
    }
    renderer.FlushLines();

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(renderer.window);
}

void Application::StepPreview()
{
    PreviewPacing::StepPreview(preview, *session.game, frameSeconds, session.maxSteps, recording);
}

void Application::BeginGamePlay(bool manual)
{
    racerEditor.panning = false; // a pan does not outlast the start of play
    session.game->BeginPlay(manual);
}

// ---- Evolver bridge ----

namespace
{
constexpr const char* kOutOfMemory = "Out of memory: lower Population or the hidden layers";
} // namespace

void Application::BuildEvolver()
{
    if (RunInProgress())
        return; // the run thread is using the population
    buildFailure.clear();
    session.abandonBuild.store(false);
    try
    {
        session.BuildPopulation();
    }
    catch (const std::bad_alloc&)
    {
        ResetEvolver();
        buildFailure = kOutOfMemory;
        return;
    }
    FinishBuild();
}

void Application::FinishBuild()
{
    // A failure shown in "Data" was about the population just replaced.
    run.state.MoveTo(RunPhase::Idle);
    run.requestedPreview.store(-1);
    StartPreview(0);
    session.game->CopyPack(*preview.pack, session.game->GetStartPack());
    ClearStatistics();
}

bool Application::StartBuild(bool construct)
{
    if (RunInProgress())
        return false;
    buildFailure.clear();
    // The population is being replaced: nothing may use it until the new one is finished.
    evolverConstructed = false;
    session.abandonBuild.store(false);
    session.buildSteps.store(0);
    // Claimed before the thread starts, so that a second click finds the build under way.
    pendingBuild.store(construct ? PendingBuild::Constructed : PendingBuild::Unconstructed);
    const bool started = run.Start(
        [this]
        {
            // The racer's track is read for the start state: no edit may start meanwhile.
            GameSystem& game = *session.game;
            game.SetEvolving(true);
            try
            {
                // The old population goes first, so that two never fill memory at once.
                session.DiscardPopulation();
                session.BuildPopulation();
            }
            catch (...)
            {
                session.DiscardPopulation();
                game.SetEvolving(false);
                throw;
            }
            game.SetEvolving(false);
        },
        RunPhase::Building);
    if (!started)
        pendingBuild.store(PendingBuild::NoBuild);
    return started;
}

float Application::BuildProgress() const
{
    const uint32_t total = session.BuildSteps();
    if (total == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(session.buildSteps.load()) / static_cast<float>(total));
}

void Application::TakeFinishedBuild()
{
    const PendingBuild pending = pendingBuild.load();
    if (pending == PendingBuild::NoBuild || run.InProgress())
        return;
    pendingBuild.store(PendingBuild::NoBuild);
    if (run.state.Phase() == RunPhase::Failed || !session.evolver.initiated)
    {
        const RunState::Message message = run.state.FailureMessage();
        ResetEvolver();
        const std::string reason = message.data();
        buildFailure = reason == "out of memory" ? kOutOfMemory : "Construct failed: " + reason;
        return;
    }
    FinishBuild();
    evolverConstructed = pending == PendingBuild::Constructed;
}

const char* Application::RunLockReason() const
{
    if (!RunInProgress())
        return nullptr;
    switch (run.state.Phase())
    {
    case RunPhase::RunningOne:
        return "A generation is running: wait until it ends";
    case RunPhase::RunningMany:
        return "Generations are running: stop them with \"Running...\" in \"Data\" first";
    case RunPhase::Stopping:
        return "The run stops when this generation ends: wait until then";
    case RunPhase::Building:
    case RunPhase::Idle:   // a build ended, not yet finished by the GUI thread
    case RunPhase::Failed:
        break;
    }
    return "The population is being built: wait until it is ready";
}

const char* Application::PopulationLockReason() const
{
    if (const char* reason = RunLockReason())
        return reason;
    if (!evolverConstructed)
        return "No population yet: press \"Construct\" in \"Configure\" first";
    return nullptr;
}

void Application::ResetEvolver()
{
    if (RunInProgress())
        return; // the run thread is using the population
    run.state.MoveTo(RunPhase::Idle);
    run.requestedPreview.store(-1);
    evolverConstructed = false;
    ClearStatistics();
    preview.running = false;
    session.DiscardPopulation();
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
    renderer.cameraPosition = {0.0f, 0.0f};
    renderer.cameraRotation = 0.0f;
    renderer.cameraZoom = 100.0f;
    racerEditor = RacerEditorWindow(); // no pan carries over into the new game

    // The preview's pack is of the old game's type: it goes with the old game.
    preview.pack.reset();
    session.ReplaceGame(index, std::move(newGame));
    preview.pack.reset(session.game->CreatePack());
    preview.inputs.assign(static_cast<size_t>(session.game->GetInputCount()), 0.0f);
    ResetEvolver();
}

void Application::StartPreview(int organismIndex)
{
    if (std::this_thread::get_id() != guiThread)
    {
        // The preview belongs to the GUI thread, which steps and draws it every frame.
        run.RequestPreview(organismIndex);
        return;
    }
    GameSystem& game = *session.game;
    preview.network = session.evolver.organisms[organismIndex].network;
    game.CopyPack(*preview.pack, game.GetStartPack());
    preview.fitness = 0.0f;
    preview.stepTimer = 0.0f;
    preview.step = 0;
    preview.organismIndex = organismIndex;
    preview.organismFile.clear();
    preview.centre = false;
    preview.speed = 0;
    preview.isAI = true;
    game.WriteInputs(*preview.pack, preview.inputs.data());
    preview.running = true;
    BeginGamePlay(false);
}

void Application::TakePreviewRequest()
{
    const int organismIndex = run.TakePreviewRequest();
    if (organismIndex < 0 || !session.evolver.initiated ||
        static_cast<uint32_t>(organismIndex) >= session.evolver.generationSize)
        return;
    StartPreview(organismIndex);
}

void Application::ClearStatistics()
{
    statistics.Clear();
    // "Data" shows these beside the chart: they go with the population they were about.
    session.generationProgress.store(0.0f);
    run.generationSeconds.store(0.0f);
}

// ---- Runs ----

void Application::StartRun(RunProcedure procedure, RunPhase running)
{
    if (RunInProgress() || !RunState::InProgress(running))
        return;
    // Elites' fitness kept from before a track edit was earned on another track.
    if (const RacerSystem* racer = session.game->EditableTrack())
    {
        if (racer->trackVersion != racerEditor.evaluatedTrackVersion)
            session.ForgetEliteFitness();
        racerEditor.evaluatedTrackVersion = racer->trackVersion;
    }
    run.Start(
        [this, procedure]
        {
            // The mark is taken off before the run ends: from then on the GUI thread may
            // replace the game.
            GameSystem& game = *session.game;
            game.SetEvolving(true);
            try
            {
                procedure(*this);
            }
            catch (...)
            {
                game.SetEvolving(false);
                throw;
            }
            game.SetEvolving(false);
        },
        running);
}

void Application::StopRunAndWait()
{
    session.abandonGeneration.store(true);
    session.abandonBuild.store(true);
    run.StopAndWait();
    // What a build given up left half-made is released with the population.
    pendingBuild.store(PendingBuild::NoBuild);
}
