#include "app/Application.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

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

Application::Application(uint32_t seed) : EvolutionSession(seed), guiThread(std::this_thread::get_id())
{
    Init();
    InstallWindowCallbacks();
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
    game.reset();
    preview.pack.reset();
    ShutDownGui();
    Shutdown();
}

void Application::InstallWindowCallbacks()
{
    glfwSetWindowUserPointer(window, this);
    glfwSetKeyCallback(window, KeyCallback);
    glfwSetMouseButtonCallback(window, MouseButtonCallback);
    glfwSetScrollCallback(window, ScrollCallback);
    glfwSetCursorPosCallback(window, CursorPosCallback);
    glfwSetWindowRefreshCallback(window, RefreshCallback);
}

void Application::SetUpGui()
{
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    layoutFile = LayoutFilePath();
    ImGui::GetIO().IniFilename = layoutFile.empty() ? nullptr : layoutFile.c_str();
    InstallToolWindowLayout(toolWindowLayout);
    // Installs the GUI's own callbacks, which call ours (installed above) for every event.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init();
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
    while (!glfwWindowShouldClose(window))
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
    UpdateCamera();

    const int64_t now = MonotonicNanoseconds();
    frameSeconds = static_cast<float>(static_cast<double>(now - lastFrameTime) / 1e9);
    lastFrameTime = now;

    TakePreviewRequest();
    CheckRecording();
    DrawConfigureWindow();
    DrawDataWindow();
    DrawTestWindow();
    DrawFilesWindow();

    StepPreview();
    DrawNetworkWindow();
    if (evolverConstructed)
    {
        if (RacerSystem* racer = CurrentRacer())
            racerEditor.Frame(*racer, *this);
        game->Draw(*preview.pack, CanvasFor(*this));
    }
    FlushLines();

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}
