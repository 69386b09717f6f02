#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ClickPositions.h"
#include "app/ClipRecording.h"
#include "app/NetworkWindow.h"
#include "app/FilesWindow.h"
#include "app/PreviewState.h"
#include "app/RacerEditorWindow.h"
#include "app/RunState.h"
#include "app/WindowLayout.h"
#include "session/EvolutionSession.h"
#include "session/GenerationRecord.h"
#include "render/Renderer.h"

struct GLFWwindow;
class RacerSystem;

// The workbench: one window (the Renderer part) over the evolution state (the EvolutionSession
// part: settings, current game, evolver, organism packs, episode callbacks), plus what only the
// window has: the frame loop, the preview, the three tool windows, the run thread and the
// fitness statistics. main() makes one, calls Run() and destroys it.
//
// Threads. The GUI (main) thread runs everything here except the run procedures, which run on the
// one run thread started by StartRun. While a run is in progress (RunInProgress()) the GUI thread
// must not touch evolver, gameRandom, organismPacks or the settings the episodes read; the
// bridge operations (BuildEvolver, ResetEvolver, SwitchGame) refuse to run then. The GUI keeps
// stepping and drawing the preview through the same game, which the games allow.
class Application : public Renderer, public EvolutionSession
{
public:
    // ---- Frame ---- GUI thread only.
    float frameSeconds = 0.0f;     // duration of the last frame, seconds
    int64_t lastFrameTime = 0;     // monotonic clock at the last frame, nanoseconds
    // An evolver built from the settings is in use: unlocks "Data", "Test", the game's input
    // and drawing, and locks the topology in "Configure".
    bool evolverConstructed = false;

    // ---- Run state ---- shared with the run thread.
    // Idle, running one generation or a series, stopping, or failed (app/RunState.h). Moved to a
    // running phase by StartRun, to Stopping by "Running..." and shut-down, and back by the run
    // thread when its procedure returns or throws.
    RunState runState;
    std::atomic<float> generationSeconds{0.0f}; // wall time of the last generation ("Completion Time");
                                                // written by the run thread, read by "Data"
    // (generationProgress, completedGenerations and abandonGeneration: EvolutionSession.)

    // ---- Fitness statistics ---- one record per finished generation, oldest first (entry k is
    // generation k + 1). Appended by the run thread (RecordGenerationStatistics), read by the
    // GUI thread (the plot, the organism grid), cleared by BuildEvolver and ResetEvolver,
    // replaced by OpenRun. Every access, reads included, holds statisticsMutex: a growing
    // array may move.
    std::mutex statisticsMutex;
    std::vector<GenerationRecord> generations;
    float plotMaxFitness = 0.0f; // running upper bound of the fitness axis: >= every maximum + 1, >= 0
    float plotMinFitness = 0.0f; // running lower bound: <= every minimum - 1, <= 0

    // ---- Preview ---- GUI thread only.
    PreviewState preview;
    // The racer's editor window and its pan state; used only while the current game is the racer.
    RacerEditorWindow racerEditor;
    // What the "Network" window shows, rebuilt each frame it is open.
    NetworkWindow::View networkView;
    // The "Files" window: saving and opening runs, organisms and tracks (app/FilesWindow.cpp).
    FilesWindow files;
    // Which tool windows keep to their edges of the display (app/WindowLayout.h); the GUI
    // context reads it through its settings handler, so it outlives that context.
    ToolWindowLayout toolWindowLayout;
    // "Record" in "Test": a clip of the preview being filmed on a worker thread (app/ClipRecording.h).
    ClipRecording recording;
    // An organism whose preview the run thread asked for at the end of a run, or -1. Set by
    // RequestPreview (any thread); taken by the GUI thread at the first frame after the run.
    std::atomic<int> requestedPreview{-1};

    // ---- Run thread ----
    std::thread runThread; // the last run's thread; GUI thread only (start, join)

    // Start-up: defaults, seed (the program passes CalendarSeed(); tests a fixed one), window,
    // callbacks, GUI, the start-up game, a generation-0 evolver with the preview of organism 0
    // paused. Throws what the renderer throws when no window can be made.
    explicit Application(uint32_t seed);
    // Shut-down: stops any run (its generation is abandoned) and waits for its thread, then
    // releases the evolver, the packs, the game, the GUI and the window.
    ~Application() override;

    // Frame loop until the window is asked to close. While nothing moves (SceneMoves false) and
    // no input came in the last kSettleFrames frames, each frame first waits for an event for
    // up to kIdleWaitSeconds instead of spinning.
    void Run();
    static constexpr double kIdleWaitSeconds = 0.25;
    // Frames drawn without waiting after an input: the GUI shows a click's effect over a few
    // frames (hover, a popup taking its size).
    static constexpr int kSettleFrames = 4;
    int settleFrames = kSettleFrames; // reset by every input callback; GUI thread
    ClickPositions clickPositions;    // where the frame's presses and releases happened; GUI thread
    // A run is in progress, or the preview or manual play advances by itself (running, at a
    // speed other than "Pause").
    bool SceneMoves() const;
    // One frame: events, GUI frame, clear, viewport, camera, frame time, the preview the run
    // asked for, the three windows, preview step, "Network", the racer's editor window, scene (the game
    // draws on CanvasFor(*this)), lines, GUI, swap.
    void RunFrame();
    // Advances the preview by at most one fixed step, paced by frameSeconds.
    void StepPreview();

    // Window callbacks, installed before the GUI's, which chains to them. The application is
    // the window's user pointer. They translate the window's codes into the games' (GameKey,
    // KeyAction, GameMouseButton) and pass clicks with the cursor in world units. Events reach
    // the game only while evolverConstructed; presses and scrolls only when the GUI does not want
    // the mouse, and then also the racer's editor when the game is the racer. Releases always,
    // so that no drag outlives its button. Keys always.
    static void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    static void ScrollCallback(GLFWwindow* window, double xOffset, double yOffset);
    // These only keep the frame loop awake: the GUI reads the cursor itself, and a window
    // uncovered or resized is drawn again.
    static void CursorPosCallback(GLFWwindow* window, double x, double y);
    static void RefreshCallback(GLFWwindow* window);

    // ---- Tool windows ---- built every frame, in this order (app/ConfigureWindow.cpp,
    // app/DataWindow.cpp, app/TestWindow.cpp).
    void DrawConfigureWindow();
    void DrawDataWindow();
    void DrawTestWindow();
    // The "Network" window (app/NetworkWindow.cpp), built after the preview's step so that it
    // shows the state the scene draws.
    void DrawNetworkWindow();
    void DrawFilesWindow();
    // The "Files" operations. Each returns the line the window shows; a refused or failed one
    // changes nothing. All are refused while a run is in progress.
    std::string SaveRun(const std::string& path);        // needs a constructed evolver
    // Replaces the game, settings, track, population and statistics by the run file's; the
    // evolver is then constructed and continues that run.
    std::string OpenRun(const std::string& path);
    std::string ExportBestOrganism(const std::string& path); // last generation's best
    // Plays the organism file's network in the "Test" preview (paused) on the current game,
    // when its input and output counts are the game's.
    std::string OpenOrganism(const std::string& path);
    std::string SaveTrack(const std::string& path);      // racer only
    std::string OpenTrack(const std::string& path);      // racer only; drops the population's start
    // "Start" in "Test": manual play from the start state, paused.
    void StartManualPlay();
    // "Record": films the previewed organism's episode from its start, or starts logging manual
    // play from its start, into recording.path; refused (with recording.message) while one is busy.
    void StartRecording();
    // "Stop": ends a filming (no file) or films the manual play logged so far.
    void StopRecording();
    // Once per frame: joins a finished worker and reports its outcome. GUI thread.
    void CheckRecording();
    // The "Record" controls inside the "Test" window.
    void DrawRecordControls();
    // "New start" in "Test": the previewed organism, paused, on a start state drawn from
    // preview.startRandom; the training's start state stays as it is.
    void StartPreviewFromNewStart();
    // The game's BeginPlay(manual), and any pan of the racer's view ends.
    void BeginGamePlay(bool manual);
    // The current game when it is the racer, else null.
    RacerSystem* CurrentRacer() const;

    // ---- Evolver bridge ---- GUI thread; BuildEvolver, ResetEvolver and SwitchGame do nothing
    // while a run is in progress.
    // Builds the evolver and the packs from the settings, draws the start state, starts the
    // preview of organism 0 (paused) and clears the statistics. Leaves evolverConstructed alone.
    void BuildEvolver();
    // Drops the evolver, its packs and the statistics; stops the preview; evolverConstructed false.
    void ResetEvolver();
    // The game table's game of index becomes the current game (camera reset, new preview pack,
    // evolver dropped, one default hidden layer).
    void SwitchGame(int index);
    // SwitchGame with a given game object (tests use their own games).
    void SwitchToGame(int index, std::unique_ptr<GameSystem> newGame);
    // AI preview of organism organismIndex (0 .. generationSize - 1), paused, from the start
    // state. GUI thread; called on another thread it becomes RequestPreview.
    void StartPreview(int organismIndex);
    // Asks the GUI thread to StartPreview(organismIndex) once no run is in progress. Any thread;
    // the run procedures use it at the end of a run. Dropped if the evolver is rebuilt or reset.
    void RequestPreview(int organismIndex);

    // ---- Runs ----
    using RunProcedure = void (*)(Application& app);
    // Starts procedure on the run thread, the run state moving to running (RunningOne, or
    // RunningMany for a series that "Running..." stops), unless a run is in progress (then does
    // nothing). GUI thread. The only way to start a run: shut-down waits for the thread it
    // starts. The run thread marks the game evolving around procedure, and the run ends in Idle,
    // or in Failed with the message of what procedure threw (or of a thread that could not
    // start); the program goes on either way.
    void StartRun(RunProcedure procedure, RunPhase running = RunPhase::RunningOne);
    // A run has been started and its run thread has not finished it yet. Any thread.
    bool RunInProgress() const { return runState.RunInProgress(); }
    // "Run Generation" and "Run Generations": the run procedures (app/GenerationRuns.cpp).
    // They record a generation's statistics and ask for the preview of organism 0 only for a
    // generation run to its end. After a failed generation the population is whole (every
    // network can be previewed) but its fitness is that of an evaluation cut short
    // (NetworkEvolver.h), so it is neither recorded nor plotted.
    static void RunOneGeneration(Application& app);
    static void RunGenerationsUntilStopped(Application& app);
    // Appends the statistics of the generation just finished (RunNextGeneration's record: the
    // average, maximum and minimum fitness, the best organism's steps and the held-out test's
    // mean when one ran) and widens the plot bounds, under statisticsMutex. Run thread.
    void RecordGenerationStatistics(const GenerationRecord& record);
    // Raises plotMaxFitness and lowers plotMinFitness to take in the record's maximum + 1,
    // minimum - 1 and test result +- 1. The caller holds statisticsMutex.
    void WidenPlotBounds(const GenerationRecord& record);

private:
    void InstallWindowCallbacks();
    void SetUpGui();
    void ShutDownGui();
    // The run thread's body: procedure between the game's evolving marks, its end or its
    // failure recorded in the run state.
    void RunOnRunThread(RunProcedure procedure);
    // Asks the run to stop, abandons its generation, waits for the run's end, and joins its thread.
    void StopRunAndWait();
    // Starts the preview the run thread asked for, once the run has ended.
    void TakePreviewRequest();
    void ClearStatistics();

    std::thread::id guiThread; // the thread that constructed the application
    std::string layoutFile;    // the GUI's imgui.ini (it keeps only the pointer); empty: none
};
