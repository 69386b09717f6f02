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
#include "app/GenerationStatistics.h"
#include "app/NetworkWindow.h"
#include "app/FilesWindow.h"
#include "app/PreviewState.h"
#include "app/RacerEditorWindow.h"
#include "app/RunControl.h"
#include "app/RunState.h"
#include "app/WindowLayout.h"
#include "session/EvolutionSession.h"
#include "render/Renderer.h"

struct GLFWwindow;
class RacerSystem;

// The workbench: one window over the evolution state, made of parts: the renderer (the window,
// its OpenGL objects and the camera), the session (settings, current game, evolver, organism
// packs, episode callbacks), the run control (the run thread and its state), the statistics of
// the finished generations, the preview, and the tool windows' own state. The application holds
// them together: the frame loop, and the operations that touch several parts at once (building
// the evolver clears the statistics and restarts the preview). main() makes one, calls Run()
// and destroys it.
//
// Threads. The GUI (main) thread runs everything here except the run procedures, which run on the
// one run thread started by StartRun. While a run is in progress (RunInProgress()) the GUI thread
// must not touch session.evolver, session.gameRandom, session.organismPacks or the settings the
// episodes read; the bridge operations (BuildEvolver, ResetEvolver, SwitchGame) refuse to run
// then. The GUI keeps stepping and drawing the preview through the same game, which the games
// allow.
class Application
{
public:
    // ---- Parts ----
    Renderer renderer;         // the window and its drawing; GUI thread only
    EvolutionSession session;  // session/EvolutionSession.h states its own thread rules
    RunControl run;            // the run thread, its state and its requests (app/RunControl.h)
    GenerationStatistics statistics; // the finished generations' records (app/GenerationStatistics.h)

    // ---- Frame ---- GUI thread only.
    float frameSeconds = 0.0f;     // duration of the last frame, seconds
    int64_t lastFrameTime = 0;     // monotonic clock at the last frame, nanoseconds
    // An evolver built from the settings is in use: unlocks "Data", "Test", the game's input
    // and drawing, and locks the topology in "Configure".
    bool evolverConstructed = false;
    // Why the last BuildEvolver built nothing ("Data" says it), or empty.
    std::string buildFailure;

    // ---- Preview and tool windows ---- GUI thread only.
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

    // Start-up: defaults, seed (the program passes CalendarSeed(); tests a fixed one), window,
    // callbacks, GUI, the start-up game, a generation-0 evolver with the preview of organism 0
    // paused. Throws what the renderer throws when no window can be made.
    explicit Application(uint32_t seed);
    // Shut-down: stops any run (its generation is abandoned) and waits for its thread, then
    // releases the evolver, the packs, the game, the GUI and the window.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Frame loop until the window is asked to close. While nothing moves (SceneMoves false) and
    // no input came in the last kSettleFrames frames, each frame first waits for an event for
    // up to kIdleWaitSeconds instead of spinning.
    void Run();
    static constexpr double kIdleWaitSeconds = 0.25;
    // Frames drawn without waiting after an input: the GUI shows a click's effect over a few
    // frames (hover, a popup taking its size).
    static constexpr int kSettleFrames = 4;
    int settleFrames = kSettleFrames; // reset by every input callback (app/InputRouting.h); GUI thread
    ClickPositions clickPositions;    // where the frame's presses and releases happened; GUI thread
    // A run is in progress, or the preview or manual play advances by itself (running, at a
    // speed other than "Pause").
    bool SceneMoves() const;
    // One frame: events, GUI frame, clear, viewport, camera, frame time, the preview the run
    // asked for, the three windows, preview step, "Network", the racer's editor window, scene (the game
    // draws on CanvasFor(renderer)), lines, GUI, swap.
    void RunFrame();
    // Advances the preview by at most one fixed step, paced by frameSeconds.
    void StepPreview();

    // ---- Tool windows ---- each is drawn by its own part (ConfigureWindow::Draw, DataWindow::Draw,
    // TestWindow::Draw, FilesWindow::Draw, then, after the preview's step so that it shows the
    // state the scene draws, NetworkWindow::Draw), which keeps its state here (networkView, files,
    // racerEditor, recording) and acts through the operations below.
    // The "Files" operations. Each returns the line the window shows; a refused or failed one
    // changes nothing. All are refused while a run is in progress.
    // The saves write nothing over a file of another kind, and over a file of their own kind
    // (one the session opened included: the question names it) only when replace is set (else
    // they ask: asksToReplace).
    FileOutcome SaveRun(const std::string& path, bool replace = false); // needs a constructed evolver
    // Replaces the game, settings, track, population and statistics by the run file's; the
    // evolver is then constructed and continues that run.
    FileOutcome OpenRun(const std::string& path);
    FileOutcome ExportBestOrganism(const std::string& path, bool replace = false); // last generation's best
    // Plays the organism file's network in the "Test" preview (paused) on the current game,
    // when its input and output counts are the game's.
    FileOutcome OpenOrganism(const std::string& path);
    FileOutcome SaveTrack(const std::string& path, bool replace = false); // racer only
    FileOutcome OpenTrack(const std::string& path);      // racer only; drops the population's start
    // When path is a file the session reads from (the organism being previewed, the run or the
    // track last opened), what it is, as a message names it; else "". No clip goes there, and a
    // save over it asks first.
    std::string InputAt(const std::string& path) const;
    // "Start" in "Test": manual play from the start state, paused.
    void StartManualPlay();
    // "Record" (app/TestWindow.cpp): films the previewed organism's episode from its start, or starts logging manual
    // play from its start, into recording.path; refused (with recording.message) while one is busy.
    void StartRecording();
    // "Stop": ends a filming (no file) or films the manual play logged so far.
    void StopRecording();
    // The "Record" controls inside the "Test" window.
    void DrawRecordControls();
    // "New start" in "Test": the previewed organism, paused, on a start state drawn from
    // preview.startRandom; the training's start state stays as it is.
    void StartPreviewFromNewStart();
    // "Centre" (an evolution strategy's run): previews the strategy's centre, the network its
    // champion export writes, from the game's start state. GUI thread, no run in progress.
    void StartCentrePreview();
    // The game's BeginPlay(manual), and any pan of the racer's view ends.
    void BeginGamePlay(bool manual);

    // ---- Evolver bridge ---- GUI thread; BuildEvolver, ResetEvolver and SwitchGame do nothing
    // while a run is in progress.
    // Builds the evolver and the packs from the settings, draws the start state, starts the
    // preview of organism 0 (paused) and clears the statistics. Leaves evolverConstructed alone,
    // unless the population (or a strategy's state) does not fit in memory: then nothing stays
    // built, as after ResetEvolver, and buildFailure says so.
    void BuildEvolver();
    // BuildEvolver on the run thread, for the window's buttons: a population of thousands of
    // large networks takes seconds, and the window stays live meanwhile (the run state is
    // Building, BuildProgress says how far it has got). The first frame after the build ends
    // finishes it (TakeFinishedBuild): the preview and the statistics as BuildEvolver leaves
    // them, and evolverConstructed = construct. A build that fails leaves nothing built, as after
    // ResetEvolver, and buildFailure saying why. Does nothing (false) while a run or another
    // build is in progress. GUI thread.
    bool StartBuild(bool construct);
    // How much of the build in progress is done, 0 to 1. GUI thread.
    float BuildProgress() const;
    // A build is under way: started and not yet finished by TakeFinishedBuild. Any thread.
    bool BuildInProgress() const { return pendingBuild.load() != PendingBuild::NoBuild; }
    // Finishes a build that StartBuild began, once the run thread has ended it; nothing
    // otherwise. Called at the start of every frame. GUI thread.
    void TakeFinishedBuild();
    // Drops the evolver, its packs and the statistics; stops the preview; evolverConstructed false.
    void ResetEvolver();
    // The game table's game of index becomes the current game (camera reset, new preview pack,
    // evolver dropped, one default hidden layer).
    void SwitchGame(int index);
    // SwitchGame with a given game object (tests use their own games).
    void SwitchToGame(int index, std::unique_ptr<GameSystem> newGame);
    // AI preview of organism organismIndex (0 .. generationSize - 1), paused, from the start
    // state. GUI thread; called on another thread it becomes run.RequestPreview, which the GUI
    // thread takes at its first frame after the run.
    void StartPreview(int organismIndex);

    // ---- Runs ----
    using RunProcedure = void (*)(Application& app);
    // Starts procedure on the run thread (RunControl::Start), the game marked evolving around it,
    // unless a run is in progress (then does nothing). GUI thread. The run procedures are in
    // app/GenerationRuns.h. Before a run on the racer whose track was edited since the last run,
    // the elites' kept fitness is forgotten: it was earned on another track.
    void StartRun(RunProcedure procedure, RunPhase running = RunPhase::RunningOne);
    // A run or a build has been started and not finished yet (the run thread may be at work on
    // the population). Any thread.
    bool RunInProgress() const { return run.InProgress() || BuildInProgress(); }
    // Why a control that touches the population, the game's start state or the settings a run
    // reads is greyed out now, in words that say what to do (a tooltip shows it); null when no
    // run or build is in progress. GUI thread.
    const char* RunLockReason() const;
    // Why the controls that work on a constructed population ("Data"'s runs, "Test") are greyed
    // out now: RunLockReason, or no population constructed; null when they are usable. GUI thread.
    const char* PopulationLockReason() const;
    // Abandons the generation or the build in progress, asks the run to stop, and waits for its
    // thread. A build given up leaves a half-made population for ResetEvolver to release.
    void StopRunAndWait();

private:
    void SetUpGui();
    void ShutDownGui();
    // Starts the preview the run thread asked for, once the run has ended.
    void TakePreviewRequest();
    // The statistics, and the progress and time "Data" shows beside them.
    void ClearStatistics();
    // What a build leaves: the failure shown in "Data" dropped, the preview of organism 0 paused on
    // the start state, no statistics.
    void FinishBuild();

    // A build that StartBuild began and TakeFinishedBuild has not finished, and what it makes of
    // evolverConstructed. Written by the GUI thread; atomic so that RunInProgress may be asked
    // from any thread.
    enum class PendingBuild
    {
        NoBuild,
        Unconstructed, // "Reset to default", "Suggested settings": built, left to "Construct"
        Constructed,   // "Construct"
    };
    std::atomic<PendingBuild> pendingBuild{PendingBuild::NoBuild};

    std::thread::id guiThread; // the thread that constructed the application
    std::string layoutFile;    // the GUI's imgui.ini (it keeps only the pointer); empty: none
};
