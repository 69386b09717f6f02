/*
 * Exercises RunState, the phase machine behind a run, and then a whole workbench whose game throws
 * during a generation. The first tests check the table of allowed moves, a stop that races the
 * run's end, the failure message and WaitForRunEnd, using Reach to bring a fresh state to any
 * phase. The GUI tests swap in a FailingGame, set its atomic failure flag between runs, and read
 * the "Data" window's text through FailureLine. They check that a failed generation is shown, that
 * it leaves the population and preview usable, and that the next run goes on from there.
 */
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/DataWindow.h"
#include "app/RunState.h"
#include "app/TestWindow.h"
#include "tests/app/AppFixture.h"
#include "app/GenerationRuns.h"
#include "tests/app/GuiDriver.h"
#include "support/ThreadState.h"

namespace
{
    // kPhases and kPhaseNames are parallel and are indexed by the same position. The wait test
    // indexes kPhaseNames by the enum's integer value, so this order has to match the enum's
    // values.
    constexpr RunPhase kPhases[] = {RunPhase::Idle,     RunPhase::RunningOne, RunPhase::RunningMany,
                                    RunPhase::Stopping, RunPhase::Failed,     RunPhase::Building};
    const char* const kPhaseNames[] = {"Idle", "RunningOne", "RunningMany", "Stopping", "Failed", "Building"};
    // Sizes both tables in the transition test, so it must equal the number of entries above.
    constexpr int kPhaseCount = 6;

    // Brings a fresh run state to phase by allowed moves.
    void Reach(RunState& state, RunPhase phase)
    {
        // A fresh RunState is taken to start in Idle, so Idle needs no move. Phases that Idle
        // cannot reach directly go through one allowed step first.
        switch (phase)
        {
        case RunPhase::Idle:
            break;
        case RunPhase::RunningOne:
        case RunPhase::RunningMany:
        case RunPhase::Building:
            ASSERT_TRUE(state.MoveTo(phase));
            break;
        case RunPhase::Stopping:
            ASSERT_TRUE(state.MoveTo(RunPhase::RunningMany));
            ASSERT_TRUE(state.MoveTo(RunPhase::Stopping));
            break;
        case RunPhase::Failed:
            ASSERT_TRUE(state.MoveTo(RunPhase::RunningOne));
            // Entering Failed with a message means every test that starts from Failed already has
            // a message to keep or clear.
            ASSERT_TRUE(state.MoveTo(RunPhase::Failed, "earlier failure"));
            break;
        }
        // An ASSERT failure here only returns from Reach, so the caller goes on running after it.
        ASSERT_EQ(state.Phase(), phase);
    }
}

// Checks the static Allowed against the table, and checks that MoveTo on a live state gives the
// same answer. A refused move must leave the phase where it was, and RunInProgress must agree with
// the static InProgress.
TEST(RunStateTransitions, OnlyTheMovesOfTheTableAreMade)
{
    // allowed[from][to], in the order of kPhases.
    const bool allowed[kPhaseCount][kPhaseCount] = {
        //          Idle   One    Many   Stop   Failed Build
        /* Idle */ {false, true, true, false, false, true},   // a run or a build starts
        /* One  */ {true, false, false, true, true, false},   // returns, is stopped at close, or throws
        /* Many */ {true, false, false, true, true, false},
        /* Stop */ {true, false, false, false, true, false},  // a stopped run still ends or throws
        /* Fail */ {true, true, true, false, false, true},    // cleared by a rebuild, or a new run
        /* Bld  */ {true, false, false, false, true, false},  // built, or failed (given up at close)
    };
    // Every from/to pair gets its own fresh state. For example, from Stopping to RunningOne: Reach
    // goes Idle, RunningMany, Stopping; the move is refused and the phase stays Stopping.
    for (int from = 0; from < kPhaseCount; ++from)
    {
        for (int to = 0; to < kPhaseCount; ++to)
        {
            const std::string what = std::string(kPhaseNames[from]) + " to " + kPhaseNames[to];
            EXPECT_EQ(RunState::Allowed(kPhases[from], kPhases[to]), allowed[from][to]) << what;
            RunState state;
            Reach(state, kPhases[from]);
            EXPECT_EQ(state.MoveTo(kPhases[to], "message"), allowed[from][to]) << what;
            EXPECT_EQ(state.Phase(), allowed[from][to] ? kPhases[to] : kPhases[from]) << what;
            EXPECT_EQ(state.RunInProgress(), RunState::InProgress(state.Phase())) << what;
        }
    }
    // Stopping and Building count as in progress as well, because something still has to end them.
    const bool inProgress[kPhaseCount] = {false, true, true, true, false, true};
    for (int phase = 0; phase < kPhaseCount; ++phase)
        EXPECT_EQ(RunState::InProgress(kPhases[phase]), inProgress[phase]) << kPhaseNames[phase];
}

// "Running..." or a close request at the moment the run thread ends the run: a check and a
// change made apart would leave Stopping behind with no run to end it, and shut-down waiting
// for ever.
TEST(RunStateTransitions, AStopAsTheRunEndsLeavesNoRunBehind)
{
    // Repeating the race many times raises the chance that the two moves land in each order.
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        RunState state;
        ASSERT_TRUE(state.MoveTo(RunPhase::RunningMany));
        std::atomic<bool> go{false};
        std::thread stop([&] {
            while (!go)
                std::this_thread::yield();
            // If the end wins, this move from Idle is refused, because Idle to Stopping is not
            // allowed. If the stop wins, Stopping to Idle is still allowed, so either order must
            // finish in Idle.
            state.MoveTo(RunPhase::Stopping);
        });
        std::thread end([&] {
            while (!go)
                std::this_thread::yield();
            state.MoveTo(RunPhase::Idle);
        });
        go = true;
        stop.join();
        end.join();
        ASSERT_EQ(state.Phase(), RunPhase::Idle) << "attempt " << attempt;
    }
}

TEST(RunStateFailure, TheMessageIsOneLineKeptWhileFailed)
{
    struct Case
    {
        const char* what;
        std::string message;
        bool null;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "track has no start line", false, "track has no start line"},
        {"line breaks become spaces", "bad value\nin line 3\r\n", false, "bad value in line 3  "},
        {"no message", "", true, "unknown error"},
        {"an empty message", "", false, "unknown error"},
        {"too long for the line", std::string(1000, 'x'), false,
         std::string(RunState::kMessageCapacity - 1, 'x')},
    };
    for (const Case& c : cases)
    {
        RunState state;
        ASSERT_TRUE(state.MoveTo(RunPhase::RunningOne));
        // No message exists before a failure.
        EXPECT_STREQ(state.FailureMessage().data(), "") << c.what;
        ASSERT_TRUE(state.MoveTo(RunPhase::Failed, c.null ? nullptr : c.message.c_str()));
        EXPECT_EQ(state.FailureMessage().data(), c.shown) << c.what;
        // A refused move keeps it; the next run forgets it.
        EXPECT_FALSE(state.MoveTo(RunPhase::Stopping, "other"));
        EXPECT_EQ(state.FailureMessage().data(), c.shown) << c.what;
        // Failed to RunningOne is allowed, and starting the new run empties the message even
        // though one is passed.
        ASSERT_TRUE(state.MoveTo(RunPhase::RunningOne, "ignored"));
        EXPECT_STREQ(state.FailureMessage().data(), "") << c.what;
    }
}

// The waiter must sleep through Stopping and wake only when the run reaches Idle or Failed.
TEST(RunStateWait, WaitingReturnsWhenTheRunEndsNotWhenItIsAskedToStop)
{
    struct Case
    {
        RunPhase waitFrom; // where the run is when the wait begins
        RunPhase end;
    };
    const Case cases[] = {
        {RunPhase::RunningMany, RunPhase::Idle},
        {RunPhase::RunningMany, RunPhase::Failed},
        {RunPhase::Stopping, RunPhase::Idle},
        {RunPhase::Stopping, RunPhase::Failed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(kPhaseNames[static_cast<int>(c.waitFrom)]) + " to " +
                     kPhaseNames[static_cast<int>(c.end)]);
        RunState state;
        Reach(state, c.waitFrom);
        // The waiter's kernel thread id lets Asleep tell whether it is blocked inside the wait.
        std::atomic<pid_t> waiterId{0};
        std::atomic<bool> returned{false};
        // Read only after join, which orders the waiter's write before the read.
        RunPhase seen = c.waitFrom; // the phase the wait returned in; written by the waiter
        std::thread waiter([&] {
            waiterId = gettid();
            state.WaitForRunEnd();
            seen = state.Phase();
            returned = true;
        });
        // Either the wait returned too early or the waiter sleeps in it, having seen the phase.
        while (!returned && (waiterId == 0 || !Asleep(waiterId)))
            std::this_thread::yield();
        // From RunningMany the state is first moved to Stopping, so the wait is shown to stay
        // asleep through a stop request.
        if (c.waitFrom != RunPhase::Stopping)
        {
            EXPECT_TRUE(state.MoveTo(RunPhase::Stopping));
        }
        EXPECT_TRUE(state.MoveTo(c.end, "failed"));
        waiter.join();
        // Seeing Stopping here would mean the wait returned on the stop request rather than on the
        // end.
        EXPECT_EQ(seen, c.end) << "the wait returned in phase " << kPhaseNames[static_cast<int>(seen)];
    }

    // No run: returns at once.
    for (const RunPhase phase : {RunPhase::Idle, RunPhase::Failed})
    {
        // With no run in progress the wait must not block; if it did, the test would hang here.
        RunState state;
        Reach(state, phase);
        state.WaitForRunEnd();
        EXPECT_EQ(state.Phase(), phase);
    }
}

// ---- A generation that throws, in the workbench ----

namespace
{
    // A CountingGame whose steps throw once failure is set.
    class FailingGame : public CountingGame
    {
    public:
        enum class Failure
        {
            None,
            Error,       // std::runtime_error(kGameError)
            OutOfMemory, // std::bad_alloc
        };
        static constexpr const char* kGameError = "track has no start line";
        // Atomic because the test sets it while steps may run on episode worker threads.
        std::atomic<Failure> failure{Failure::None};

        // Throws before delegating, so a failing step makes no progress in the pack.
        void Step(DataPack& pack, const float* outputs, float& fitness, bool& running) const override
        {
            if (failure == Failure::Error)
                throw std::runtime_error(kGameError);
            if (failure == Failure::OutOfMemory)
                throw std::bad_alloc();
            CountingGame::Step(pack, outputs, fitness, running);
        }
    };

    // The line of the "Data" window that starts with "Generation failed", or "" when there is
    // none, read through the GUI's own log of one frame.
    std::string FailureLine(Application& app)
    {
        // Runs one GUI frame by hand: it starts the back-ends' frames, logs everything
        // DataWindow::Draw emits to the clipboard, and ends the frame without rendering it.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        DataWindow::Draw(app);
        ImGui::LogFinish();
        ImGui::EndFrame();
        const char* logged = ImGui::GetClipboardText();
        const std::string text = logged != nullptr ? logged : "";
        // Finding "Completion Time" confirms that the log really captured the window, so an empty
        // result means no failure line rather than no text.
        EXPECT_NE(text.find("Completion Time"), std::string::npos) << "the log missed the window: " << text;
        const size_t start = text.find("Generation failed");
        if (start == std::string::npos)
            return "";
        // Keeps the text up to the line break. If there is none, the count exceeds the rest and
        // substr takes everything to the end.
        return text.substr(start, text.find_first_of("\r\n", start) - start);
    }

    size_t RecordedGenerations(Application& app)
    {
        // The statistics are locked because the run thread appends generations to them.
        std::lock_guard<std::mutex> lock(app.statistics.mutex);
        return app.statistics.generations.size();
    }
}

// Pointing the base fixture's game at the FailingGame lets the tests read its setEvolvingCalls.
class RunFailureGui : public GuiTest
{
protected:
    FailingGame* failing = nullptr;

    void SetUp() override
    {
        GuiTest::SetUp();
        auto game = std::make_unique<FailingGame>();
        failing = game.get();
        this->game = failing;
        app->SwitchToGame(1, std::move(game));
        app->session.settings.population = 100;
        app->BuildEvolver();
        app->evolverConstructed = true;
        failing->episodeLength = 10;
    }

    // The result is the driver's success flag, so callers can ASSERT that the run ended within its
    // frame limit.
    bool WaitForTheRunToEnd()
    {
        return gui->RunFramesUntil([&] { return !app->RunInProgress(); });
    }
};

TEST_F(RunFailureGui, AFailedGenerationIsShownAndTheNextRunGoesOnFromThePreviousPopulation)
{
    using Failure = FailingGame::Failure;
    struct Case
    {
        const char* what;
        bool multithread;
        void (*fail)(Application& app, FailingGame& game);
        void (*mend)(Application& app, FailingGame& game);
        const char* message;
    };
    // The breeding case sets a Custom mutation type with no callback, so breeding throws.
    // Reapplying the unchanged settings is what this case uses to restore the mutation type.
    const Case cases[] = {
        {"a game step throws", false,
         [](Application&, FailingGame& game) { game.failure = Failure::Error; },
         [](Application&, FailingGame& game) { game.failure = Failure::None; }, FailingGame::kGameError},
        {"a game step throws on a worker thread", true,
         [](Application&, FailingGame& game) { game.failure = Failure::Error; },
         [](Application&, FailingGame& game) { game.failure = Failure::None; }, FailingGame::kGameError},
        {"memory runs out", true,
         [](Application&, FailingGame& game) { game.failure = Failure::OutOfMemory; },
         [](Application&, FailingGame& game) { game.failure = Failure::None; }, "out of memory"},
        {"breeding throws", false,
         [](Application& app, FailingGame&) { app.session.evolver.config.mutationType = MutationType::Custom; },
         [](Application& app, FailingGame&) { app.session.ChangeSettings(app.session.settings); },
         "Mutation callback cannot be nullptr when mutation type is custom"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rebuilding per case resets the generation count, which is why one clean run is expected
        // to reach generation 1.
        app->BuildEvolver();
        ChangeSetting(app->session, &Settings::multithreadEpisodes, c.multithread);
        gui->Click("Data", "Run Generation");
        ASSERT_TRUE(WaitForTheRunToEnd());
        app->RunFrame();
        ASSERT_EQ(app->run.state.Phase(), RunPhase::Idle);
        ASSERT_EQ(app->session.evolver.generation, 1u);
        EXPECT_EQ(FailureLine(*app), "");

        // The preview is set to organism 7, so it can be seen that a failure leaves it untouched.
        app->StartPreview(7);
        // Two calls are expected, one to lock the editor for the run and one to release it, even
        // though the run failed.
        const int setEvolvingCalls = game->setEvolvingCalls;
        c.fail(*app, *failing);
        gui->Click("Data", "Run Generation");
        ASSERT_TRUE(WaitForTheRunToEnd());
        app->RunFrame();

        EXPECT_EQ(app->run.state.Phase(), RunPhase::Failed);
        EXPECT_STREQ(app->run.state.FailureMessage().data(), c.message);
        EXPECT_EQ(FailureLine(*app), std::string("Generation failed: ") + c.message);
        // The racer editor's lock is given back.
        EXPECT_EQ(game->setEvolvingCalls, setEvolvingCalls + 2);
        // The failed generation neither counts nor is recorded, and the preview is left alone.
        EXPECT_EQ(app->session.evolver.generation, 1u);
        EXPECT_EQ(app->session.completedGenerations.load(), 1u);
        EXPECT_EQ(RecordedGenerations(*app), 1u);
        EXPECT_EQ(app->preview.organismIndex, 7);
        // The population is whole: its organisms can be previewed.
        EXPECT_FALSE(DataWindow::RunButtonsLocked(*app));
        EXPECT_FALSE(TestWindow::Locked(*app));
        gui->Click("Test", "Best");
        // "Best" must preview the same organism BestOrganismIndex picks, and its weights must
        // match byte for byte.
        const int best = TestWindow::BestOrganismIndex(app->session.evolver.organisms, app->session.evolver.generationSize);
        EXPECT_EQ(app->preview.organismIndex, best);
        const NeuralNetwork& network = app->session.evolver.organisms[best].network;
        ASSERT_GT(network.weightCount, 0u);
        EXPECT_EQ(std::memcmp(app->preview.network.weights, network.weights, network.weightCount * sizeof(float)), 0);

        c.mend(*app, *failing);
        gui->Click("Data", "Run Generation");
        ASSERT_TRUE(WaitForTheRunToEnd());
        app->RunFrame();
        EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
        EXPECT_EQ(app->session.evolver.generation, 2u);
        EXPECT_EQ(RecordedGenerations(*app), 2u);
        // A successful generation moves the preview back to organism 0.
        EXPECT_EQ(app->preview.organismIndex, 0);
        EXPECT_EQ(FailureLine(*app), "");
    }
}

TEST_F(RunFailureGui, AFailureEndsASeriesAfterTheGenerationsBeforeItWereRecorded)
{
    ChangeSetting(app->session, &Settings::multithreadEpisodes, true);
    gui->Click("Data", "Run Generations");
    ASSERT_TRUE(gui->RunFramesUntil([&] { return app->session.completedGenerations.load() >= 2; }));
    // Set while the series is running; the next step that runs throws.
    failing->failure = FailingGame::Failure::Error;
    ASSERT_TRUE(WaitForTheRunToEnd());
    app->RunFrame();

    EXPECT_EQ(app->run.state.Phase(), RunPhase::Failed);
    EXPECT_GE(app->session.evolver.generation, 2u);
    // Every generation finished before the failure was recorded, with none missing and none extra.
    EXPECT_EQ(RecordedGenerations(*app), app->session.evolver.generation);
    ImVec2 at;
    EXPECT_FALSE(gui->Find("Data", "Running...", at));
    EXPECT_TRUE(gui->Find("Data", "Run Generations", at));

    // Rebuilding the population clears the failure it was about.
    app->BuildEvolver();
    EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
    EXPECT_EQ(FailureLine(*app), "");

    // The next series runs until stopped.
    failing->failure = FailingGame::Failure::None;
    gui->Click("Data", "Run Generations");
    ASSERT_TRUE(gui->RunFramesUntil([&] { return app->session.completedGenerations.load() >= 1; }));
    EXPECT_EQ(app->run.state.Phase(), RunPhase::RunningMany);
    // Clicking "Running..." asks the series to stop, and the wait then sees it end in Idle.
    gui->Click("Data", "Running...");
    ASSERT_TRUE(WaitForTheRunToEnd());
    EXPECT_EQ(app->run.state.Phase(), RunPhase::Idle);
}

TEST_F(RunFailureGui, ClosingAfterAFailedRunEndsNormally)
{
    failing->failure = FailingGame::Failure::Error;
    app->StartRun(GenerationRuns::RunGenerationsUntilStopped, RunPhase::RunningMany);
    ASSERT_TRUE(WaitForTheRunToEnd());
    EXPECT_EQ(app->run.state.Phase(), RunPhase::Failed);
    // Destroying the application after a failure must release every pack, so none are left alive.
    app.reset();
    EXPECT_EQ(CountingGame::CountingPack::liveCount, 0);
}
